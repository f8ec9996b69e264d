#pragma once

class QWidget;

// The windows are placed in twips from a design made with other fonts. Once a window's fonts are known (when it
// first shows), every label whose text does not fit grows to fit it: wider to the right (or, at the container's
// edge, to the left), taller for wrapped text. A control beside a label that grew into it gives way to the
// right, keeping its right edge, and the controls of its column move with it so that they stay aligned. A
// button too narrow for its caption grows to the left, and a control it grew into gives way.
void FitLabels(QWidget *container);
