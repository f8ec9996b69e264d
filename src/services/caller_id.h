#pragma once

#include "api/api_context.h"

#include <QString>
#include <QStringList>

class SignedApi;

// The number the service presents as the caller's on outgoing calls: asked for, registered with a code the
// service sends by SMS, activated with that code, and removed.
class CallerIdService final {
public:
    struct Outcome {
        bool succeeded = false;
        bool abandoned = false; // the program is ending: nothing is to be shown
        QString code;           // LastErrorCode of a failure
    };

    CallerIdService(ApiContext &context, SignedApi &signedApi);

    // Asks for the current state: succeeded and CallerIdActivated when the number is active; CallerIdNumber
    // holds the number the service knows, or the last one typed in this run.
    Outcome load();
    // Registers the number as typed; the service then sends the code to it.
    Outcome sendCode(const QString &number);
    // Activates the registered number with the code as typed.
    Outcome validate(const QString &code);
    Outcome deactivate();

private:
    // Activation and deactivation: an api_code of "200" confirms the step.
    Outcome confirm(const char *apiName, const char *path, const char *failedPrefix, const QStringList &urls,
                    const char *unable);

    ApiContext &m_context;
    SignedApi &m_signedApi;
};
