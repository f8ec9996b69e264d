/*
 * Holds an exclusive flock on the lock file for as long as the object lives; closing the
 * descriptor in the destructor releases it.
 */
#include "core/instance_lock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::InstanceLock(QString path)
    : m_path(std::move(path))
{
}

InstanceLock::~InstanceLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool InstanceLock::tryLock()
{
    if (m_descriptor >= 0)
        return true;
    // O_CLOEXEC keeps programs that this process starts from inheriting the descriptor, and with
    // it the lock.
    const int descriptor = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    // LOCK_NB makes a lock held by another process fail at once instead of waiting.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    return true;
}
