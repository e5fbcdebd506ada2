#pragma once
// The small files' peer of the download bench in its own plain form: a few threads, each with one
// kept-alive HTTP/1.1 connection of its own, taking the next file as it finishes one; each reads
// the body off its socket, writes it to the file and, when checking, feeds the same bytes to an
// MD5 as the pieces arrive, then compares the digest. No event loop, no queue, no progress.

#include <string>
#include <vector>

namespace download_bench {

struct PeerFile {
  std::string target;  // the request's path on the server
  std::string path;    // where its body is written
  std::string md5;     // lowercase hexadecimal, compared when the run checks
};

// Downloads every file from 127.0.0.1:`port` on `threads` connections at once; the seconds that
// took, from before the first connection until the last file is closed. `ok` is false (said on
// stderr) when an answer is not a whole 200, a write fails or, with `check`, a digest differs.
double threadedPeerSeconds(int port, const std::vector<PeerFile>& files, int threads, bool check, bool* ok);

// The fastest form of our side's rules, checked: one thread fetches every file on one kept-alive
// connection, and each file, once whole, is read back and its MD5 compared on other threads (as
// many as this process has cores), while the next files arrive; the seconds until the last digest
// is compared. `ok` as above.
double oneThreadCheckedAfterSeconds(int port, const std::vector<PeerFile>& files, bool* ok);

}  // namespace download_bench
