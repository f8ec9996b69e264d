#pragma once

#include <QString>

// The hidden switch of the debug trace: a number that begins with the deployment's prefix and, once every
// occurrence of the prefix is taken out, reads the deployment's code.
class DebugSwitch final {
public:
    enum class Outcome {
        None,        // not a switch text
        PrefixOnly,  // nothing but the prefix: one beep
        SwitchedOff, // the trace is now "0"
        SwitchedOn,  // the trace is now "1"
    };

    DebugSwitch(QString prefix, QString code);

    // Looks at the number box's new text and flips debugSetting when it reads the code.
    Outcome onNumberChanged(const QString &text, QString &debugSetting) const;

private:
    QString m_prefix;
    QString m_code;
};
