/*
 * Implements the secret store on QtKeychain under one service name, running each job to its end in
 * a local event loop so that every call is synchronous. A missing entry is treated specially: a
 * read returns no value with an empty error, and a delete counts as done.
 */
#include "keychain_secret_store.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// Runs the job to its end and reports whether it succeeded.
bool runJob(QKeychain::Job &job, QString &error)
{
    // The job lives on the caller's stack, so it must not delete itself; with the insecure
    // fallback off, a missing keyring is reported as an error.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&loop, &finished] {
        finished = true;
        loop.quit();
    });
    job.start();
    // The job may finish inside start(); the flag keeps the loop from waiting for a signal that
    // has already come.
    if (!finished)
        loop.exec();
    if (job.error() == QKeychain::NoError)
        return true;
    error = job.errorString();
    return false;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

bool KeychainSecretStore::writeSecret(const QString &name, const QString &value, QString &error)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(name);
    job.setTextData(value);
    return runJob(job, error);
}

std::optional<QString> KeychainSecretStore::readSecret(const QString &name, QString &error)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(name);
    if (runJob(job, error))
        return job.textData();
    // Clearing the error tells the caller that the entry is simply absent rather than that the
    // keyring failed.
    if (job.error() == QKeychain::EntryNotFound)
        error.clear();
    return std::nullopt;
}

bool KeychainSecretStore::deleteSecret(const QString &name, QString &error)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(name);
    if (runJob(job, error))
        return true;
    if (job.error() == QKeychain::EntryNotFound) {
        error.clear();
        return true;
    }
    return false;
}
