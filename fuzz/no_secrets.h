#pragma once

#include "core/secret_store.h"

// A desktop without a keyring: nothing is saved, nothing is found.
class NoSecrets final : public SecretStore {
public:
    bool writeSecret(const QString &, const QString &, QString &error) override
    {
        error = QStringLiteral("none");
        return false;
    }
    std::optional<QString> readSecret(const QString &, QString &) override { return std::nullopt; }
    bool deleteSecret(const QString &, QString &) override { return true; }
};
