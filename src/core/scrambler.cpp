#include "scrambler.h"

#include <algorithm>

namespace {

// Net rotation of the alphabets after the key preparation: the sum of position x character code, taken
// modulo the alphabet length.
qsizetype keyRotation(const QString &key, qsizetype length)
{
    qint64 sum = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        sum = (sum + (i + 1) * key.at(i).unicode()) % length;
    return static_cast<qsizetype>(sum);
}

qsizetype wrap(qint64 value, qsizetype length)
{
    const qint64 r = value % length;
    return static_cast<qsizetype>(r < 0 ? r + length : r);
}

} // namespace

Scrambler::Scrambler(QString alphabetA, QString alphabetB)
    : m_a(std::move(alphabetA))
    , m_b(std::move(alphabetB))
{
    QString sortedA = m_a;
    QString sortedB = m_b;
    std::sort(sortedA.begin(), sortedA.end());
    std::sort(sortedB.begin(), sortedB.end());
    m_valid =
        !m_a.isEmpty() && sortedA == sortedB && std::adjacent_find(sortedA.begin(), sortedA.end()) == sortedA.end();
}

bool Scrambler::isValid() const
{
    return m_valid;
}

// After k characters, A stands r + k places left and B r + k places right of its start. The character at
// position p of the turned A is A[p + n], of the turned B is B[p - n], so a character at index a of A maps
// to B[a - 2n] and back.
QString Scrambler::Scramble(const QString &text, const QString &key) const
{
    if (!m_valid)
        return {};
    const qsizetype length = m_a.size();
    const qsizetype r = keyRotation(key, length);
    QString result;
    result.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const qsizetype a = m_a.indexOf(text.at(k));
        result += a < 0 ? text.at(k) : m_b.at(wrap(a - 2 * (r + k), length));
    }
    return result;
}

QString Scrambler::Unscramble(const QString &text, const QString &key) const
{
    if (!m_valid)
        return {};
    const qsizetype length = m_a.size();
    const qsizetype r = keyRotation(key, length);
    QString result;
    result.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const qsizetype b = m_b.indexOf(text.at(k));
        result += b < 0 ? text.at(k) : m_a.at(wrap(b + 2 * (r + k), length));
    }
    return result;
}
