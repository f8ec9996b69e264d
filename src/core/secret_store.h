#pragma once

#include <QString>

#include <optional>

// Where the saved PIN lives: the desktop's keyring in the program, a fake in tests.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Each returns false (or no value) and fills error when the keyring cannot be used.
    virtual bool writeSecret(const QString &name, const QString &value, QString &error) = 0;
    // No value and an empty error means that nothing is stored under the name.
    virtual std::optional<QString> readSecret(const QString &name, QString &error) = 0;
    virtual bool deleteSecret(const QString &name, QString &error) = 0;
};
