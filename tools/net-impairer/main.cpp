// A bad network for the voice tests and benchmark: the kernel hands it the datagrams that the benchmark's firewall
// rules send to its two queues, and it drops, delays and reorders those of the first the way a lossy, jittery link
// would (what netem does, for kernels built without it, and for the media of one leg only); the datagrams of
// both queues can be moved to another port, as a NAT that gives the client a new binding does. Commands arrive
// on standard input, one a line, and take effect at once:
//   loss FRACTION             each datagram is lost with this chance
//   delay MS JITTER_MS        each datagram waits MS plus or minus up to JITTER_MS (so later ones may pass it)
//   reorder FRACTION          this share of datagrams skips the delay (and so overtakes the ones before it)
//   outage MS                 everything is lost for the next MS
//   clean                     none of the above
//   server ADDRESS [PORT]     the far side of the leg: datagrams to it come from the client, datagrams from it
//                             go to the client
//   move OFFSET               the client's port, as the server sees it, is OFFSET higher from now on
//   count                     prints "passed N lost M moved K" (since the last count)
//   quorvane-net-impairer QUEUE_NUMBER    (it serves QUEUE_NUMBER, impaired, and QUEUE_NUMBER + 1, moved only)
#include <arpa/inet.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// What happens to each datagram: lost, or let through after a delay.
class Impairment {
public:
    void apply(const std::string &command, std::istringstream &words, Clock::time_point now)
    {
        if (command == "loss")
            words >> m_loss;
        else if (command == "delay")
            words >> m_delayMs >> m_jitterMs;
        else if (command == "reorder")
            words >> m_reorder;
        else if (command == "outage") {
            double ms = 0;
            words >> ms;
            m_outageEnds = now + std::chrono::duration_cast<Clock::duration>(Ms(ms));
        } else if (command == "clean")
            *this = Impairment();
    }

    // How long the datagram waits, or below zero when it is lost.
    double delayMs(Clock::time_point now)
    {
        if (now < m_outageEnds || chance() < m_loss)
            return -1;
        if (chance() < m_reorder)
            return 0;
        return std::max(0.0, m_delayMs + (chance() * 2 - 1) * m_jitterMs);
    }

private:
    double chance() { return std::uniform_real_distribution<double>(0, 1)(m_random); }

    std::mt19937 m_random{20261214};
    double m_loss = 0;
    double m_delayMs = 0;
    double m_jitterMs = 0;
    double m_reorder = 0;
    Clock::time_point m_outageEnds;
};

// The client's new binding: its datagrams to the server leave from a port OFFSET higher, and the server's
// answers to that port are brought back to the client's own.
class Binding {
public:
    void apply(const std::string &command, std::istringstream &words)
    {
        if (command == "server") {
            std::string address;
            int port = 0;
            words >> address >> port;
            in_addr parsed{};
            if (inet_pton(AF_INET, address.c_str(), &parsed) == 1)
                m_servers.push_back({parsed.s_addr, std::uint16_t(port)});
        } else if (command == "move") {
            words >> m_offset;
        }
    }

    // Rewrites the datagram's ports in place; true when it did.
    bool rewrite(std::uint8_t *packet, std::size_t size) const
    {
        if (m_offset == 0 || size < sizeof(iphdr))
            return false;
        auto *ip = reinterpret_cast<iphdr *>(packet);
        const std::size_t headerSize = std::size_t(ip->ihl) * 4;
        if (ip->protocol != IPPROTO_UDP || size < headerSize + sizeof(udphdr))
            return false;
        auto *udp = reinterpret_cast<udphdr *>(packet + headerSize);
        if (isServer(ip->daddr, udp->dest))
            udp->source = htons(std::uint16_t(ntohs(udp->source) + m_offset));
        else if (isServer(ip->saddr, udp->source))
            udp->dest = htons(std::uint16_t(ntohs(udp->dest) - m_offset));
        else
            return false;
        udp->check = 0; // none, which IPv4 allows: the ports it covered have changed
        return true;
    }

private:
    struct Server {
        in_addr_t address;
        std::uint16_t port; // 0 for every port of the address
    };

    bool isServer(in_addr_t address, std::uint16_t port) const
    {
        return std::any_of(m_servers.begin(), m_servers.end(), [&](const Server &server) {
            return server.address == address && (server.port == 0 || server.port == ntohs(port));
        });
    }

    std::vector<Server> m_servers;
    int m_offset = 0;
};

struct Held {
    Clock::time_point due;
    nfq_q_handle *queue;
    std::uint32_t id;
    std::vector<std::uint8_t> rewritten; // empty when the datagram goes as it came
    bool operator>(const Held &other) const { return due > other.due; }
};

struct State {
    Impairment impairment;
    Binding binding;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    nfq_q_handle *impaired = nullptr;
    long passed = 0;
    long lost = 0;
    long moved = 0;
};

void letThrough(nfq_q_handle *queue, std::uint32_t id, const std::vector<std::uint8_t> &rewritten)
{
    nfq_set_verdict(queue, id, NF_ACCEPT, std::uint32_t(rewritten.size()),
                    rewritten.empty() ? nullptr : rewritten.data());
}

int onPacket(nfq_q_handle *queue, nfgenmsg *, nfq_data *data, void *context)
{
    auto &state = *static_cast<State *>(context);
    const nfqnl_msg_packet_hdr *header = nfq_get_msg_packet_hdr(data);
    if (!header)
        return 0;
    const std::uint32_t id = ntohl(header->packet_id);
    unsigned char *payload = nullptr;
    const int size = nfq_get_payload(data, &payload);
    std::vector<std::uint8_t> rewritten;
    if (size > 0 && payload) {
        rewritten.assign(payload, payload + size);
        if (state.binding.rewrite(rewritten.data(), rewritten.size()))
            ++state.moved;
        else
            rewritten.clear();
    }
    if (queue != state.impaired) {
        letThrough(queue, id, rewritten);
        return 0;
    }
    const auto now = Clock::now();
    const double delay = state.impairment.delayMs(now);
    if (delay < 0) {
        ++state.lost;
        return nfq_set_verdict(queue, id, NF_DROP, 0, nullptr);
    }
    ++state.passed;
    if (delay == 0)
        letThrough(queue, id, rewritten);
    else
        state.held.push(
            {now + std::chrono::duration_cast<Clock::duration>(Ms(delay)), queue, id, std::move(rewritten)});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-net-impairer QUEUE_NUMBER\n");
        return 2;
    }
    State state;
    nfq_handle *netfilter = nfq_open();
    if (!netfilter) {
        std::perror("nfq_open");
        return 1;
    }
    const auto number = std::uint16_t(std::atoi(argv[1]));
    state.impaired = nfq_create_queue(netfilter, number, &onPacket, &state);
    nfq_q_handle *moved = nfq_create_queue(netfilter, std::uint16_t(number + 1), &onPacket, &state);
    for (nfq_q_handle *queue : {state.impaired, moved}) {
        if (!queue || nfq_set_mode(queue, NFQNL_COPY_PACKET, 0xffff) < 0) {
            std::perror("nfq_create_queue");
            return 1;
        }
        nfq_set_queue_maxlen(queue, 4096);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<char> buffer(65536 + 4096);
    std::string input;
    for (;;) {
        const auto now = Clock::now();
        while (!state.held.empty() && state.held.top().due <= now) {
            letThrough(state.held.top().queue, state.held.top().id, state.held.top().rewritten);
            state.held.pop();
        }
        int timeout = -1;
        if (!state.held.empty())
            timeout = int(std::ceil(Ms(state.held.top().due - now).count()));
        pollfd watched[2] = {{nfq_fd(netfilter), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(watched, 2, timeout) < 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const ssize_t size = recv(nfq_fd(netfilter), buffer.data(), buffer.size(), 0);
            if (size > 0)
                nfq_handle_packet(netfilter, buffer.data(), int(size));
        }
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            char chunk[256];
            const ssize_t size = read(STDIN_FILENO, chunk, sizeof chunk);
            if (size <= 0)
                break; // the benchmark is gone
            input.append(chunk, std::size_t(size));
            for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
                std::istringstream words(input.substr(0, end));
                input.erase(0, end + 1);
                std::string command;
                words >> command;
                if (command == "count") {
                    std::printf("passed %ld lost %ld moved %ld\n", state.passed, state.lost, state.moved);
                    std::fflush(stdout);
                    state.passed = state.lost = state.moved = 0;
                } else {
                    state.impairment.apply(command, words, Clock::now());
                    state.binding.apply(command, words);
                }
            }
        }
    }
    // What is still held goes on its way.
    for (; !state.held.empty(); state.held.pop())
        letThrough(state.held.top().queue, state.held.top().id, state.held.top().rewritten);
    nfq_destroy_queue(moved);
    nfq_destroy_queue(state.impaired);
    nfq_close(netfilter);
    return 0;
}
