#pragma once

#include "secret_store.h"

// The OS keyring (Secret Service or KWallet) through QtKeychain. Each call waits for its job in a nested
// event loop, so windows keep painting meanwhile.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Quorvane"));

    bool writeSecret(const QString &name, const QString &value, QString &error) override;
    std::optional<QString> readSecret(const QString &name, QString &error) override;
    bool deleteSecret(const QString &name, QString &error) override;

private:
    QString m_service;
};
