/*
 * Exercises DatagramSeal, which is built from two strings and turns a byte buffer into a sealed
 * datagram and back. The tests cover the round trip through seal and open, and the cases where
 * open refuses: the wrong first or second string, a changed byte, a short prefix and unsealed
 * text. They also cover the in-place forms that work in the caller's buffer, each of which must
 * read what the other form wrote.
 */
#include "support/test_home.h"
#include "telephony/engine/datagram_seal.h"

#include <string>

class TestDatagramSeal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWhatItSealed()
    {
        const DatagramSeal seal("5829301746381920", "qv-local-handshake-key1");
        const std::string message = "REGISTER sip:127.0.0.1:45062 SIP/2.0\r\n";
        const auto sealed = seal.seal(reinterpret_cast<const std::uint8_t *>(message.data()), message.size());
        // Sealing adds exactly overhead() bytes whatever the input; the in-place test relies on
        // the same count for its buffer capacity.
        QCOMPARE(sealed.size(), message.size() + DatagramSeal::overhead());
        // The first eight bytes of the request must not appear anywhere in the sealed bytes, so
        // the text is not carried in the clear.
        QVERIFY(std::search(sealed.begin(), sealed.end(), message.begin(), message.begin() + 8) == sealed.end());
        const auto opened = seal.open(sealed.data(), sealed.size());
        QVERIFY(opened);
        QCOMPARE(std::string(opened->begin(), opened->end()), message);
        // Each datagram has a nonce of its own.
        QVERIFY(seal.seal(reinterpret_cast<const std::uint8_t *>(message.data()), message.size()) != sealed);
    }

    void refusesWhatItCannotTrust()
    {
        const DatagramSeal seal("5829301746381920", "qv-local-handshake-key1");
        const std::string message = "INVITE";
        auto sealed = seal.seal(reinterpret_cast<const std::uint8_t *>(message.data()), message.size());
        const DatagramSeal otherKey("9999999999999999", "qv-local-handshake-key1");
        const DatagramSeal otherHandshake("5829301746381920", "another-handshake-key00");
        // Changing either constructor string on its own is enough for open to refuse the datagram.
        QVERIFY(!otherKey.open(sealed.data(), sealed.size()));
        QVERIFY(!otherHandshake.open(sealed.data(), sealed.size()));
        sealed.back() ^= 1;
        QVERIFY(!seal.open(sealed.data(), sealed.size()));
        // Only the first ten bytes of the datagram are offered here, and open must refuse them.
        QVERIFY(!seal.open(sealed.data(), 10));
        const std::string plain = "REGISTER sip:x SIP/2.0";
        QVERIFY(!seal.open(reinterpret_cast<const std::uint8_t *>(plain.data()), plain.size()));
    }

    // The media path seals in the packet's own buffer; both forms read each other.
    void sealsAndOpensInPlace()
    {
        const DatagramSeal seal("5829301746381920", "qv-local-handshake-key1");
        const std::string rtp = "\x80\x00\x12\x34 twenty bytes of audio";
        std::vector<std::uint8_t> buffer(rtp.begin(), rtp.end());
        // The capacity is one byte short of length plus overhead(), so sealInPlace must return 0.
        buffer.resize(rtp.size() + DatagramSeal::overhead() - 1);
        QCOMPARE(seal.sealInPlace(buffer.data(), rtp.size(), buffer.size()), std::size_t(0));
        buffer.resize(rtp.size() + DatagramSeal::overhead());
        const std::size_t sealed = seal.sealInPlace(buffer.data(), rtp.size(), buffer.size());
        QCOMPARE(sealed, buffer.size());
        const auto opened = seal.open(buffer.data(), sealed);
        QVERIFY(opened);
        QCOMPARE(std::string(opened->begin(), opened->end()), rtp);

        auto other = seal.seal(reinterpret_cast<const std::uint8_t *>(rtp.data()), rtp.size());
        // openInPlace reports the plain length and leaves the plain bytes at the start of the
        // buffer, where the next check reads them.
        QCOMPARE(seal.openInPlace(other.data(), other.size()), std::optional<std::size_t>(rtp.size()));
        QCOMPARE(std::string(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(rtp.size())), rtp);
        other = seal.seal(reinterpret_cast<const std::uint8_t *>(rtp.data()), rtp.size());
        other[30] ^= 1;
        QVERIFY(!seal.openInPlace(other.data(), other.size()));
        // A length below overhead() cannot hold a sealed datagram and is refused.
        QVERIFY(!seal.openInPlace(other.data(), DatagramSeal::overhead() - 1));
    }
};

QV_TEST_MAIN(TestDatagramSeal)
#include "tst_datagram_seal.moc"
