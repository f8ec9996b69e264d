#pragma once

#include <QString>
#include <QStringList>

// What the start-up and shutdown need from the windows. The main window implements it; tests implement it
// too, so that the sequence runs without pixels.
class StartupHost {
public:
    virtual ~StartupHost() = default;

    // Step 1: the call-history header colours and the main window's label colours.
    virtual void installHeaderColours() = 0;
    virtual void SetFormObjects() = 0;
    // Step 6: window width and the seven stacked tab frames, tab 0 selected.
    virtual void ArrangeTabs() = 0;
    // Step 8: forget the last registration's result and cause.
    virtual void clearLastRegistration() = 0;
    // Step 12: hide the call-information labels of the dial pad.
    virtual void HideCallInfoData() = 0;
    // A fatal notice over the main window with the single button "Ok".
    virtual void showFatalMessage(const QString &message) = 0;
    // Step 14: fill the zone list and select a position, which picks the selected zone.
    virtual void fillTimeZoneList(const QStringList &names, int selected) = 0;
    // Step 15: open the mixer and apply the levels; false with the error text when there is none.
    virtual bool openMixer(QString &error) = 0;
    // Step 16: the local address and codecs of the call report.
    virtual void prepareCallReport(const QString &localAddress, const QString &codecs) = 0;
    // Step 17: run the audio tuning wizard over the disabled main window and wait until it is gone.
    virtual void runAudioWizard() = 0;
    // Step 19: status text and the login window (SIP_INIT); false with the error text when it fails.
    virtual bool SIP_INIT(QString &error) = 0;
    // Unloads every window but the main one, then the main window; the process then ends.
    virtual void unloadAll() = 0;
    // Step 21: the login window's fate once its load is over.
    virtual void finishLoginWindow() = 0;
    // The other instance asked this one to come to the front.
    virtual void bringToFront() = 0;
};
