/*
 * The constructor opens the listener and starts one thread, which accepts, reads, records and
 * answers each connection before it takes the next. A test hands port to the client under test,
 * sets listReplies before a list is asked for, and afterwards reads what arrived through
 * Requests(). The recorded requests cross between the threads under the mutex. The destructor ends
 * the thread before the members go.
 */
#pragma once
// A small score service on the loopback address for the taxi score screens' tests: it takes the form POSTs
// of the two score pages, one request per connection, records each page with its decoded form fields, keeps
// the scores, and answers "<AS_OK>" to a score and, to a list request, the replies set beforehand followed
// by one "<GS_OK name score>" per score kept (the data dollar-escaped as the service sends it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeScoreService
{
public:
    struct Request
    {
        std::string page;
        std::string body;
        std::map<std::string, std::string> form;
    };

    FakeScoreService()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back.
        // If a step fails, port stays 0 and no thread is started.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            return;
        }
        port = ntohs(address.sin_port);
        server = std::thread([this] { Serve(); });
    }
    ~FakeScoreService()
    {
        // The flag goes up before the shutdown that wakes the blocked accept, so the loop finds it
        // set and ends.
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        if (server.joinable())
        {
            server.join();
        }
    }
    FakeScoreService(const FakeScoreService&) = delete;
    FakeScoreService& operator=(const FakeScoreService&) = delete;

    // Returns a copy made under the lock, so the caller can walk it while the server thread
    // appends more.
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return requests;
    }

    int port = 0;
    // What a list request is answered with first, set before the screen asks.
    std::string listReplies;

private:
    // Writes a byte outside printable ASCII, or one of the reply's own marks, as '$' and two hex
    // digits: '<' is 0x3C and becomes "$3C". Spaces pass unchanged.
    static std::string Escape(const std::string& bytes)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string text;
        for (const char c : bytes)
        {
            // Unsigned, so that bytes from 0x80 up don't give a negative index into kHex.
            const auto b = static_cast<unsigned char>(c);
            if (b < 32 || b > 126 || b == '$' || b == '<' || b == '>')
            {
                text += '$';
                text += kHex[b >> 4];
                text += kHex[b & 15];
            }
            else
            {
                text += c;
            }
        }
        return text;
    }

    // Undoes form encoding: "a+b%21" becomes "a b!". A '%' without two hex digits after it is kept
    // as it stands.
    static std::string Decode(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '+')
            {
                out += ' ';
            }
            else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            {
                out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
            else
            {
                out += text[i];
            }
        }
        return out;
    }

    // Splits before decoding, so an encoded separator stays inside its value:
    // "Name=A%26B&Score=50" gives "A&B" and "50". A part without '=' is dropped, and a repeated
    // name keeps its last value.
    static std::map<std::string, std::string> Fields(const std::string& body)
    {
        std::map<std::string, std::string> fields;
        std::size_t at = 0;
        while (at <= body.size())
        {
            std::size_t end = body.find('&', at);
            end = end == std::string::npos ? body.size() : end;
            const std::string pair = body.substr(at, end - at);
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos)
            {
                fields[Decode(pair.substr(0, equals))] = Decode(pair.substr(equals + 1));
            }
            at = end + 1;
        }
        return fields;
    }

    void Serve()
    {
        while (!stopping)
        {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
            {
                continue;
            }
            std::string request;
            char chunk[1024];
            // npos means "not known yet"; the loop tests it first, so the sum with headerEnd is
            // made only once both are set.
            std::size_t wanted = std::string::npos;
            std::size_t headerEnd = std::string::npos;
            while (wanted == std::string::npos || request.size() < headerEnd + 4 + wanted)
            {
                const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
                if (got <= 0)
                {
                    break;
                }
                request.append(chunk, static_cast<std::size_t>(got));
                headerEnd = request.find("\r\n\r\n");
                const std::size_t field = request.find("Content-Length: ");
                // The length is read only when the headers are complete, as a chunk may end in the
                // middle of its digits. The 16 skips "Content-Length: ".
                if (headerEnd != std::string::npos && field != std::string::npos)
                {
                    wanted = std::strtoul(request.c_str() + field + 16, nullptr, 10);
                }
            }
            // The peer closed before complete headers with a length arrived: nothing is recorded
            // or answered.
            if (headerEnd == std::string::npos || wanted == std::string::npos)
            {
                ::close(connection);
                continue;
            }
            Request seen;
            const std::size_t pageStart = request.find(' ');
            // The page is the text between the first two spaces of the request line.
            seen.page = request.substr(pageStart + 1, request.find(' ', pageStart + 1) - pageStart - 1);
            seen.body = request.substr(headerEnd + 4, wanted);
            seen.form = Fields(seen.body);
            std::string answer;
            {
                std::lock_guard<std::mutex> hold(mutex);
                requests.push_back(seen);
                if (seen.page == "/Game_Meter5_AddScore.php")
                {
                    // The list in requests already has its copy, so the empty entries that [] adds
                    // for absent fields don't show in the recorded form.
                    scores.push_back(Escape(seen.form["Name"] + " " + seen.form["Score"]));
                    answer = "<AS_OK>";
                }
                else
                {
                    answer = listReplies;
                    for (const std::string& score : scores)
                    {
                        answer += "<GS_OK " + score + ">";
                    }
                }
            }
            // MSG_NOSIGNAL below keeps a client that has already gone from ending the test process
            // with SIGPIPE.
            const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                                         "\r\nConnection: close\r\n\r\n" + answer;
            ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
            ::shutdown(connection, SHUT_WR);
            ::close(connection);
        }
    }

    int listener = -1;
    std::thread server;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<Request> requests;
    std::vector<std::string> scores;
};
