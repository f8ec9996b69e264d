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
        QCOMPARE(sealed.size(), message.size() + DatagramSeal::overhead());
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
        QVERIFY(!otherKey.open(sealed.data(), sealed.size()));
        QVERIFY(!otherHandshake.open(sealed.data(), sealed.size()));
        sealed.back() ^= 1;
        QVERIFY(!seal.open(sealed.data(), sealed.size()));
        QVERIFY(!seal.open(sealed.data(), 10));
        const std::string plain = "REGISTER sip:x SIP/2.0";
        QVERIFY(!seal.open(reinterpret_cast<const std::uint8_t *>(plain.data()), plain.size()));
    }
};

QV_TEST_MAIN(TestDatagramSeal)
#include "tst_datagram_seal.moc"
