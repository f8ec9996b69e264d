#include "support/seal_keys.h"
#include "support/test_home.h"
#include "telephony/engine/seal_handshake.h"
#include "telephony/engine/session_keyring.h"

#include <algorithm>
#include <sodium.h>
#include <string>

namespace {

const RootKey Root = TestRoot();
constexpr std::uint16_t SipStream = 45062;
// An RTP packet's start (with its NUL byte) and some audio: the whole of it, not cut at the NUL.
constexpr char RtpBytes[] = "\x80\x00\x12\x34 twenty bytes of audio";
const std::string RtpPacket(RtpBytes, sizeof RtpBytes - 1);

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

std::string text(const std::optional<Bytes> &opened)
{
    return opened ? std::string(opened->begin(), opened->end()) : std::string("<none>");
}

// Both ends of one registration's path, after a handshake through the answerer.
struct Path {
    std::shared_ptr<SealSession> client;
    std::shared_ptr<SealSession> server;
    std::size_t helloSize = 0;
    std::size_t answerSize = 0;

    explicit Path(const HelloAnswerer &answerer)
    {
        const ClientHello hello(Root);
        const auto answered = answerer.answer(hello.datagram().data(), hello.datagram().size());
        if (!answered)
            return;
        const auto agreed = hello.accept(answered->answer.data(), answered->answer.size());
        if (!agreed)
            return;
        client = agreed->session;
        server = answered->session;
        helloSize = hello.datagram().size();
        answerSize = answered->answer.size();
    }
};

} // namespace

class TestSealSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handshakeAgreesOneSessionBothWays()
    {
        const HelloAnswerer answerer(Root, TestServerKeys());
        const Path path(answerer);
        QVERIFY(path.client && path.server);
        QCOMPARE(path.client->id(), path.server->id());
        // The server never answers with more than it was sent.
        QVERIFY(path.answerSize <= path.helloSize);

        const std::string request = "REGISTER sip:127.0.0.1:45062 SIP/2.0\r\n";
        const Bytes sealed = path.client->seal(SipStream, bytes(request).data(), request.size());
        QCOMPARE(sealed.size(), request.size() + SealSession::overhead());
        QVERIFY(std::search(sealed.begin(), sealed.end(), request.begin(), request.begin() + 8) == sealed.end());
        QCOMPARE(SealSession::idOf(sealed.data(), sealed.size()), std::optional(path.client->id()));
        QCOMPARE(text(path.server->open(SipStream, sealed.data(), sealed.size())), request);

        const std::string answer = "SIP/2.0 200 OK\r\n";
        const Bytes back = path.server->seal(SipStream, bytes(answer).data(), answer.size());
        QCOMPARE(text(path.client->open(SipStream, back.data(), back.size())), answer);
    }

    // After a new handshake the client seals under the new session, while what the server sent under the one
    // before is still on its way: that opens too, and a stream that began under the one before stays with it.
    // The session before that is forgotten.
    void thePreviousSessionStillOpensWhatWasInFlight()
    {
        const HelloAnswerer answerer(Root, TestServerKeys());
        const Path first(answerer);
        const Path second(answerer);
        const Path third(answerer);
        QVERIFY(first.client && second.client && third.client);
        SessionKeyring keyring;
        keyring.adopt(first.client);
        const std::string rtp = RtpPacket;
        const Bytes inFlight = first.server->seal(41000, bytes(rtp).data(), rtp.size());
        keyring.adopt(second.client);
        QCOMPARE(keyring.current(), second.client);
        const auto opener = keyring.find(inFlight.data(), inFlight.size());
        QCOMPARE(opener, first.client);
        QCOMPARE(text(opener->open(41000, inFlight.data(), inFlight.size())), rtp);
        QCOMPARE(keyring.stayWith(first.client), first.client);

        keyring.adopt(third.client);
        const Bytes late = first.server->seal(41000, bytes(rtp).data(), rtp.size());
        QCOMPARE(keyring.find(late.data(), late.size()), nullptr);
        QCOMPARE(keyring.stayWith(first.client), third.client);
    }

    // A datagram opens only for the other end, on its own stream, once.
    void opensOnlyWhereAndWhenItShould()
    {
        const HelloAnswerer answerer(Root, TestServerKeys());
        const Path path(answerer);
        const std::string rtp = RtpPacket;
        const Bytes sealed = path.client->seal(41000, bytes(rtp).data(), rtp.size());
        // Reflected back to its sender, or taken to another stream, it does not open.
        QVERIFY(!path.client->open(41000, sealed.data(), sealed.size()));
        QVERIFY(!path.server->open(41001, sealed.data(), sealed.size()));
        QVERIFY(!path.server->open(SipStream, sealed.data(), sealed.size()));
        QCOMPARE(text(path.server->open(41000, sealed.data(), sealed.size())), rtp);
        // Replayed, it does not open again.
        QVERIFY(!path.server->open(41000, sealed.data(), sealed.size()));
        // Changed on the way, it does not open; nor do short or plain datagrams.
        Bytes changed = path.client->seal(41000, bytes(rtp).data(), rtp.size());
        changed[SealSession::HeaderSize + 3] ^= 1;
        QVERIFY(!path.server->open(41000, changed.data(), changed.size()));
        Bytes renumbered = path.client->seal(41000, bytes(rtp).data(), rtp.size());
        renumbered[SealSession::HeaderSize - 1] ^= 1;
        QVERIFY(!path.server->open(41000, renumbered.data(), renumbered.size()));
        QVERIFY(!path.server->open(41000, sealed.data(), SealSession::overhead() - 1));
        QVERIFY(!path.server->open(41000, bytes(rtp).data(), rtp.size()));
    }

    // Datagrams that arrive out of order within the window open; one older than the window does not.
    void replayWindowTakesReorderedDatagrams()
    {
        const HelloAnswerer answerer(Root, TestServerKeys());
        const Path path(answerer);
        std::vector<Bytes> sent;
        for (int i = 0; i < 300; ++i) {
            const std::string frame = "frame " + std::to_string(i);
            sent.push_back(path.server->seal(41000, bytes(frame).data(), frame.size()));
        }
        for (const int index : {40, 38, 39, 2, 41, 60, 45, 46})
            QCOMPARE(text(path.client->open(41000, sent[index].data(), sent[index].size())),
                     "frame " + std::to_string(index));
        QVERIFY(!path.client->open(41000, sent[45].data(), sent[45].size()));
        QCOMPARE(text(path.client->open(41000, sent[299].data(), sent[299].size())), std::string("frame 299"));
        // 255 behind the newest is still in the window, 256 behind is not.
        QCOMPARE(text(path.client->open(41000, sent[44].data(), sent[44].size())), std::string("frame 44"));
        QVERIFY(!path.client->open(41000, sent[43].data(), sent[43].size()));
        // Another stream keeps a window of its own.
        const Bytes other = path.server->seal(41001, bytes("rtcp").data(), 4);
        QCOMPARE(text(path.client->open(41001, other.data(), other.size())), std::string("rtcp"));
    }

    // Each registration agrees keys of its own: a datagram of one does not open under another, even with the
    // other's session id put into it.
    void keysOfTwoRegistrationsDiffer()
    {
        const HelloAnswerer answerer(Root, TestServerKeys());
        const Path first(answerer);
        const Path second(answerer);
        QVERIFY(first.client->id() != second.client->id());
        Bytes sealed = first.client->seal(SipStream, bytes("INVITE").data(), 6);
        const Bytes other = second.client->seal(SipStream, bytes("INVITE").data(), 6);
        std::copy(other.begin() + 1, other.begin() + 9, sealed.begin() + 1);
        QVERIFY(!second.server->open(SipStream, sealed.data(), sealed.size()));
        // The same plain text under the same stream and number seals differently.
        QVERIFY(!std::equal(other.begin() + SealSession::HeaderSize, other.end(),
                            sealed.begin() + SealSession::HeaderSize));
    }

    // Nothing is answered or agreed without the same root of trust, and no root is made of empty parts or a
    // server key that is not one.
    void handshakeNeedsTheRootKey()
    {
        const RootKey otherRoot = TestRoot("9999999999999999");
        const RootKey otherHandshake = TestRoot("5829301746381920", "another-handshake-key00");
        const HelloAnswerer answerer(Root, TestServerKeys());
        for (const RootKey &wrong : {otherRoot, otherHandshake}) {
            const ClientHello stranger(wrong);
            QVERIFY(!answerer.answer(stranger.datagram().data(), stranger.datagram().size()));
            const HelloAnswerer wrongServer(wrong, TestServerKeys());
            const ClientHello hello(Root);
            QVERIFY(!wrongServer.answer(hello.datagram().data(), hello.datagram().size()));
        }
        // An answer opens for its own hello only; a changed hello gets none.
        const ClientHello hello(Root);
        const ClientHello another(Root);
        const auto answered = answerer.answer(hello.datagram().data(), hello.datagram().size());
        QVERIFY(!another.accept(answered->answer.data(), answered->answer.size()));
        for (const std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(40), HelloSize - 17}) {
            Bytes changed = hello.datagram();
            changed[at] ^= 1;
            QVERIFY2(!answerer.answer(changed.data(), changed.size()), qPrintable(QString::number(at)));
        }
        QVERIFY(!answerer.answer(hello.datagram().data(), hello.datagram().size() - 1));

        QVERIFY(!RootKey::derive("", "qv-local-handshake-key1", TestServerKeys().publicText()));
        QVERIFY(!RootKey::derive("5829301746381920", "", TestServerKeys().publicText()));
        for (const std::string &serverKey :
             {std::string(), std::string(64, 'x'), TestServerKeys().publicText() + "00", std::string(64, '0')})
            QVERIFY(!RootKey::derive("5829301746381920", "qv-local-handshake-key1", serverKey));
    }

    // A server that holds every key the customers hold, but not the encryption server's secret key, gets no
    // session: not with its own key pair, and not by passing the first look with the genuine server's public key
    // (which anyone may know).
    void anImpostorWithTheRootKeyGetsNoSession()
    {
        const ServerKeyPair &impostorKeys = ImpostorServerKeys();
        const HelloAnswerer impostor(TestRoot("5829301746381920", "qv-local-handshake-key1", impostorKeys),
                                     impostorKeys);
        const ClientHello hello(Root);
        QVERIFY(!impostor.answer(hello.datagram().data(), hello.datagram().size()));
        // The impostor recomputes the first MAC for its own key: the key exchange still fails.
        Bytes forged = hello.datagram();
        const ClientHello forImpostor(TestRoot("5829301746381920", "qv-local-handshake-key1", impostorKeys));
        const SealKey rootBytes = Root.bytes();
        SealKey macKey{};
        crypto_generichash_state state;
        crypto_generichash_init(&state, rootBytes.data(), rootBytes.size(), macKey.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>("mac1"), 4);
        crypto_generichash_update(&state, impostorKeys.publicKey().data(), impostorKeys.publicKey().size());
        crypto_generichash_final(&state, macKey.data(), macKey.size());
        constexpr std::size_t mac1At = HelloSize - 32;
        crypto_generichash(forged.data() + mac1At, 16, forged.data(), mac1At, macKey.data(), macKey.size());
        QVERIFY(impostor.looksGenuine(forged.data(), forged.size()));
        QVERIFY(!impostor.answer(forged.data(), forged.size()));
        // And what it answers a hello meant for it opens at no client of the genuine server.
        const auto answered = impostor.answer(forImpostor.datagram().data(), forImpostor.datagram().size());
        QVERIFY(answered);
        QVERIFY(!hello.accept(answered->answer.data(), answered->answer.size()));
    }

    // A server under load hands out a cookie bound to the hello's source; the hello carries it when sent again,
    // and nobody else can read it or use it from another address.
    void cookiesProveTheSourceAddress()
    {
        HelloAnswerer answerer(Root, TestServerKeys());
        ClientHello hello(Root);
        const HelloSource here{127, 0, 0, 1, 0x13, 0x88};
        const HelloSource elsewhere{127, 0, 0, 1, 0x13, 0x89};
        QVERIFY(answerer.looksGenuine(hello.datagram().data(), hello.datagram().size()));
        QVERIFY(!answerer.carriesCookie(hello.datagram().data(), hello.datagram().size(), here));
        const Bytes reply = answerer.cookieReply(hello.datagram().data(), hello.datagram().size(), here);
        QVERIFY(reply.size() <= hello.datagram().size());
        ClientHello another(Root);
        QVERIFY(!another.takeCookie(reply.data(), reply.size()));
        QVERIFY(hello.takeCookie(reply.data(), reply.size()));
        QVERIFY(answerer.carriesCookie(hello.datagram().data(), hello.datagram().size(), here));
        QVERIFY(!answerer.carriesCookie(hello.datagram().data(), hello.datagram().size(), elsewhere));
        // The hello with its cookie is still a hello the server answers, and the answer opens.
        const auto answered = answerer.answer(hello.datagram().data(), hello.datagram().size());
        QVERIFY(answered && hello.accept(answered->answer.data(), answered->answer.size()));
        // Cookies outlive one change of the secret, not two.
        answerer.changeCookieSecret();
        QVERIFY(answerer.carriesCookie(hello.datagram().data(), hello.datagram().size(), here));
        answerer.changeCookieSecret();
        QVERIFY(!answerer.carriesCookie(hello.datagram().data(), hello.datagram().size(), here));
    }

    // The media path seals in the packet's own buffer; both forms read each other.
    void sealsAndOpensInPlace()
    {
        const HelloAnswerer answerer(Root, TestServerKeys());
        const Path path(answerer);
        const std::string rtp = RtpPacket;
        Bytes buffer = bytes(rtp);
        buffer.resize(rtp.size() + SealSession::overhead() - 1);
        QCOMPARE(path.client->sealInPlace(41000, buffer.data(), rtp.size(), buffer.size()), std::size_t(0));
        buffer.resize(rtp.size() + SealSession::overhead());
        const std::size_t sealed = path.client->sealInPlace(41000, buffer.data(), rtp.size(), buffer.size());
        QCOMPARE(sealed, buffer.size());
        QCOMPARE(text(path.server->open(41000, buffer.data(), sealed)), rtp);

        Bytes other = path.server->seal(41000, bytes(rtp).data(), rtp.size());
        QCOMPARE(path.client->openInPlace(41000, other.data(), other.size()), std::optional<std::size_t>(rtp.size()));
        QCOMPARE(std::string(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(rtp.size())), rtp);
    }
};

QV_TEST_MAIN(TestSealSession)
#include "tst_seal_session.moc"
