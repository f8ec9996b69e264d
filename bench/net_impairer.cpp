// A bad network for the voice benchmark: the kernel hands it the datagrams that the benchmark's firewall rules
// send to its queue, and it drops, delays and reorders them the way a lossy, jittery link would (what netem
// does, for kernels built without it, and for the media of one leg only). Commands arrive on standard input,
// one a line, and take effect at once:
//   loss FRACTION             each datagram is lost with this chance
//   delay MS JITTER_MS        each datagram waits MS plus or minus up to JITTER_MS (so later ones may pass it)
//   reorder FRACTION          this share of datagrams skips the delay (and so overtakes the ones before it)
//   outage MS                 everything is lost for the next MS
//   clean                     none of the above
//   count                     prints "passed N lost M" (since the last count)
//   bench_net_impairer QUEUE_NUMBER
#include <arpa/inet.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    void apply(const std::string &line, Clock::time_point now)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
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

struct Held {
    Clock::time_point due;
    std::uint32_t id;
    bool operator>(const Held &other) const { return due > other.due; }
};

struct Queue {
    Impairment impairment;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    nfq_q_handle *handle = nullptr;
    long passed = 0;
    long lost = 0;
};

int onPacket(nfq_q_handle *handle, nfgenmsg *, nfq_data *data, void *context)
{
    auto &queue = *static_cast<Queue *>(context);
    const nfqnl_msg_packet_hdr *header = nfq_get_msg_packet_hdr(data);
    if (!header)
        return 0;
    const std::uint32_t id = ntohl(header->packet_id);
    const auto now = Clock::now();
    const double delay = queue.impairment.delayMs(now);
    if (delay < 0) {
        ++queue.lost;
        return nfq_set_verdict(handle, id, NF_DROP, 0, nullptr);
    }
    ++queue.passed;
    if (delay == 0)
        return nfq_set_verdict(handle, id, NF_ACCEPT, 0, nullptr);
    queue.held.push({now + std::chrono::duration_cast<Clock::duration>(Ms(delay)), id});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_net_impairer QUEUE_NUMBER\n");
        return 2;
    }
    Queue queue;
    nfq_handle *netfilter = nfq_open();
    if (!netfilter) {
        std::perror("nfq_open");
        return 1;
    }
    queue.handle = nfq_create_queue(netfilter, std::uint16_t(std::atoi(argv[1])), &onPacket, &queue);
    if (!queue.handle || nfq_set_mode(queue.handle, NFQNL_COPY_META, 0) < 0) {
        std::perror("nfq_create_queue");
        return 1;
    }
    nfq_set_queue_maxlen(queue.handle, 4096);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<char> buffer(65536);
    std::string input;
    for (;;) {
        const auto now = Clock::now();
        while (!queue.held.empty() && queue.held.top().due <= now) {
            nfq_set_verdict(queue.handle, queue.held.top().id, NF_ACCEPT, 0, nullptr);
            queue.held.pop();
        }
        int timeout = -1;
        if (!queue.held.empty())
            timeout = int(std::ceil(Ms(queue.held.top().due - now).count()));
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
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line == "count") {
                    std::printf("passed %ld lost %ld\n", queue.passed, queue.lost);
                    std::fflush(stdout);
                    queue.passed = queue.lost = 0;
                } else {
                    queue.impairment.apply(line, Clock::now());
                }
            }
        }
    }
    // What is still held goes on its way.
    for (; !queue.held.empty(); queue.held.pop())
        nfq_set_verdict(queue.handle, queue.held.top().id, NF_ACCEPT, 0, nullptr);
    nfq_destroy_queue(queue.handle);
    nfq_close(netfilter);
    return 0;
}
