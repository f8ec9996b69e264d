#pragma once

#include <QtGlobal>

// Whether a connect or receive time-out in milliseconds is one a request can use: from 100 ms to a minute.
inline bool IsUsableTimeout(qint32 milliseconds)
{
    return milliseconds >= 100 && milliseconds <= 60000;
}
