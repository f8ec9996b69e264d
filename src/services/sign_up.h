#pragma once

#include "api/api_context.h"

#include <QString>
#include <QStringList>

#include <optional>

class SignedApi;

// A new account with the provider: the lists to choose the country and language from, the checks of the
// form, and the registration that answers with the new account number.
class SignUpService final {
public:
    struct Form {
        QString userName;
        QString email;
        QString password;
        QString confirmation;
        QString mobilePhone;
        QString country;
        QString language;
        bool termsAccepted = false;
    };
    // A field that does not pass: the message and the object name of the field to focus.
    struct Refusal {
        QString message;
        const char *field;
    };
    struct List {
        QStringList entries;
        bool abandoned = false;
    };
    struct Registration {
        QString accountNumber; // empty when the registration failed
        QString errorText;     // the service's words after a refusal
        bool abandoned = false;
    };

    SignUpService(ApiContext &context, SignedApi &signedApi);

    // The provider's lists, or the built-in ones when no endpoint gives one.
    List fetchLanguages();
    List fetchCountries();
    static const QStringList &builtInLanguages();
    static const QStringList &builtInCountries();

    // The first check the form fails, in the order of the form; fields are looked at as typed.
    static std::optional<Refusal> check(const Form &form);
    Registration registerUser(const Form &form);

private:
    List fetchList(const char *apiName, const char *path, const char *root, const char *failedPrefix,
                   const QStringList &urls, const char *listName, const char *noneFound, const char *unable,
                   const QStringList &builtIn);

    ApiContext &m_context;
    SignedApi &m_signedApi;
};
