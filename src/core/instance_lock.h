#pragma once

#include <QString>

// An exclusive lock on a file, held while this object lives. The system lets it go when the process ends,
// however it ends, so a crashed instance leaves nothing stale behind; taking it writes nothing to disk.
class InstanceLock final {
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this object now holds the lock (or held it already); false when another holder has it.
    bool tryLock();

private:
    QString m_path;
    int m_descriptor = -1;
};
