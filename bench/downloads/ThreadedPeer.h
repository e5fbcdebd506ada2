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

// The fastest form that keeps the download queue's rules: five transfer threads move the bytes
// (each with its kept-alive connection, the body read in large pieces and written to the file),
// while every callback of every transfer runs on one networking thread: the head, the length of
// each piece written, the end. That thread holds the queue, five at a time, and starts the next
// file as one ends, once its outcome is known: at once without a check; with the MD5 fed on the
// transfer thread as the pieces arrive (as our side checks), once that digest is compared there;
// or with each finished file read back and hashed on another queue (as many threads as this
// process has cores), once that digest is known. The seconds until the last file's outcome is
// known; `ok` as above. No event loop of a toolkit, no file records, no resume data: only what
// the rules cost, to set beside the threaded peer (which keeps none of them) and our side.
enum class RuleCheck { None, AsItArrives, FinishedFile };
double ruleFormSeconds(int port, const std::vector<PeerFile>& files, RuleCheck check, bool* ok);

}  // namespace download_bench
