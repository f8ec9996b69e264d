#include "api_digest.h"

#include "md5.h"

#include <QRandomGenerator>

QString ApiDigest(const QString &text, bool legacyFinalBlock)
{
    const QByteArray bytes = text.toLatin1();
    return QString::fromStdString(md5::hex(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                           legacyFinalBlock ? md5::FinalBlock::Legacy : md5::FinalBlock::Rfc1321));
}

QString FormatHex8(qint32 value)
{
    return QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0')).toUpper();
}

int RandomInRange(int low, int high)
{
    // The global generator is seeded once from the system's entropy; reseeding from the clock at every
    // call would hand out the same client nonce within one clock tick.
    return static_cast<int>(
        QRandomGenerator::global()->bounded(static_cast<qint64>(low), static_cast<qint64>(high) + 1));
}
