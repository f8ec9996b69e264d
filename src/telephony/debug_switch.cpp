/*
 * Recognises the hidden debug switch in the number box's text and flips the trace setting between
 * "0" and "1", reporting which case applied.
 */
#include "debug_switch.h"

DebugSwitch::DebugSwitch(QString prefix, QString code)
    : m_prefix(std::move(prefix))
    , m_code(std::move(code))
{
}

DebugSwitch::Outcome DebugSwitch::onNumberChanged(const QString &text, QString &debugSetting) const
{
    // Without a deployed prefix and code the switch does not exist.
    if (m_prefix.isEmpty() || m_code.isEmpty() || !text.startsWith(m_prefix))
        return Outcome::None;
    // QString::remove takes out every occurrence of the prefix, not just the leading one: with
    // prefix "*9" and code "12", the text "*912*9" leaves "12" and counts as the code.
    const QString rest = QString(text).remove(m_prefix);
    if (rest.isEmpty())
        return Outcome::PrefixOnly;
    if (rest != m_code)
        return Outcome::None;
    // Any value other than "0" counts as on, an unset one included, so the first switch of an
    // unset setting turns it off.
    if (debugSetting != QLatin1String("0")) {
        debugSetting = QStringLiteral("0");
        return Outcome::SwitchedOff;
    }
    debugSetting = QStringLiteral("1");
    return Outcome::SwitchedOn;
}
