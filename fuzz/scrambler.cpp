// The scrambler's decoding of stored values: any text a settings file could hold, with any key; a text that
// unscrambles scrambles back to itself.
#include "core/scrambler.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Scrambler scrambler(
        QStringLiteral("{_LTU3cWpJemf5Ydw*-zqXK]>b1rFh@QvSZD^9$i&!M2y+(V4%ul0jAIEnxR<g6/.NHBGOoasCP[7?8)}tk"),
        QStringLiteral("_)RUMiQ!qT<&C-mBf(Wr}z]pDe?hu[%w103OI+yxPajH5Y{2AgFlbc49.oEsnGVZ/S>kK@d7X6*NLJt$v8^"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString key = text.left(16);
    const QString value = text.mid(16);
    const QString plain = scrambler.Unscramble(value, key);
    if (plain.size() != value.size() || scrambler.Scramble(plain, key) != value)
        std::abort();
    return 0;
}
