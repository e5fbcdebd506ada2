#pragma once
// The round-trip check shared by the record tests: a record written as the class the
// connection names (its immutable class for mutable forms) and read back equal.

#include "ipc-coder/IPCCoder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

struct RoundTripCase {
  std::string name;
  std::function<void()> run;
};

// Writes `sent`, checks the class name on the wire, reads it back as `Received` and compares
// it with the sent value seen as `Received`. With `sameBytes`, writing the received record again
// gives the same bytes (false for records holding hash tables, whose order may differ).
// With OSTREL_FUZZ_SEED_DIR set, each case's bytes are written there as a seed of the decoder
// fuzz target.
inline void writeFuzzSeed(const std::string& name, const QByteArray& bytes) {
  const QByteArray dir = qgetenv("OSTREL_FUZZ_SEED_DIR");
  if (dir.isEmpty()) return;
  QString fileName = QString::fromStdString(name);
  fileName.replace(QLatin1Char(' '), QLatin1Char('_'));
  QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + fileName);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

template <typename Received, typename Sent>
RoundTripCase roundTrip(std::string name, Sent sent, bool sameBytes = true,
                        std::function<void(const Received&)> extraCheck = {}) {
  return {name, [name, sent, sameBytes, extraCheck] {
            const QByteArray bytes = encodedRecord(sent);
            writeFuzzSeed(name, bytes);
            const QByteArray className(Received::kClassName);
            ASSERT_EQ(bytes.mid(2, className.size()), className);
            auto decoded = decodedRecord<Received>(bytes);
            ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
            EXPECT_TRUE(*decoded == static_cast<const Received&>(sent));
            if (sameBytes) {
              EXPECT_EQ(encodedRecord(*decoded), bytes);
            }
            if (extraCheck) extraCheck(*decoded);
          }};
}

inline void runRoundTrips(const std::vector<RoundTripCase>& cases) {
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}
