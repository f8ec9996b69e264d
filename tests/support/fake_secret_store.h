/*
 * Implements SecretStore over an in-memory map. Each method first checks available; when it is
 * false, the method fails with the error "no keyring" and leaves the map untouched.
 */
#pragma once

#include "core/secret_store.h"

#include <QMap>

// A keyring in memory; "available = false" behaves like a desktop without one.
class FakeSecretStore final : public SecretStore {
public:
    bool available = true;
    QMap<QString, QString> secrets;

    bool writeSecret(const QString &name, const QString &value, QString &error) override
    {
        if (!available) {
            error = QStringLiteral("no keyring");
            return false;
        }
        secrets[name] = value;
        return true;
    }
    std::optional<QString> readSecret(const QString &name, QString &error) override
    {
        if (!available) {
            error = QStringLiteral("no keyring");
            return std::nullopt;
        }
        // A missing name yields nullopt with error left as it was, unlike an unavailable keyring.
        if (!secrets.contains(name))
            return std::nullopt;
        return secrets.value(name);
    }
    bool deleteSecret(const QString &name, QString &error) override
    {
        if (!available) {
            error = QStringLiteral("no keyring");
            return false;
        }
        // Removing a name that is not there still succeeds.
        secrets.remove(name);
        return true;
    }
};
