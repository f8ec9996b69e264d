#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

// The samples and format of a PCM wave file, read whole; the header of one being written.
struct WaveData {
    QAudioFormat format;
    QByteArray samples;
    QString error; // empty when the file was read
};

inline quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

// Reads an 8- or 16-bit PCM wave file (the program's sounds and its recordings).
inline WaveData ReadWave(const QByteArray &file)
{
    WaveData wave;
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        wave.error = QStringLiteral("Not a wave file");
        return wave;
    }
    bool haveFormat = false;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = littleEndian(file, at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= file.size()) {
            const int bits = static_cast<int>(littleEndian(file, body + 14, 2));
            if (littleEndian(file, body, 2) != 1 || (bits != 8 && bits != 16))
                break;
            wave.format.setChannelCount(static_cast<int>(littleEndian(file, body + 2, 2)));
            wave.format.setSampleRate(static_cast<int>(littleEndian(file, body + 4, 4)));
            wave.format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            wave.samples = file.mid(body, std::min<qsizetype>(size, file.size() - body));
            return wave;
        }
        at = body + size + (size & 1);
    }
    wave.error = QStringLiteral("Not a PCM wave file of 8 or 16 bits");
    return wave;
}

// The 44-byte header of a 16-bit mono PCM wave file holding dataSize bytes.
inline QByteArray WaveHeader(int sampleRate, quint32 dataSize)
{
    QByteArray out;
    const auto put = [&out](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out += "RIFF";
    put(36 + dataSize, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(static_cast<quint32>(sampleRate), 4);
    put(static_cast<quint32>(sampleRate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(dataSize, 4);
    return out;
}
