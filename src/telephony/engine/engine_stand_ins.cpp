/*
 * Loads every file in a folder as a library, skipping those whose name the process already holds,
 * and keeps the handles so that unload closes exactly those.
 */
#include "engine_stand_ins.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

EngineStandIns::~EngineStandIns()
{
    unload();
}

void EngineStandIns::load(const QString &folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QByteArray soname = QFile::encodeName(name);
        // RTLD_NOLOAD only asks whether a library of that name is loaded; the handle it returns
        // still counts a reference, so it is closed at once.
        if (void *loaded = dlopen(soname.constData(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(loaded);
            continue;
        }
        void *handle = dlopen(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        m_handles.push_back(handle);
        m_names << name;
    }
}

void EngineStandIns::unload()
{
    for (void *handle : m_handles)
        dlclose(handle);
    m_handles.clear();
    m_names.clear();
}
