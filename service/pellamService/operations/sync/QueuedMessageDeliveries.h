#pragma once
// Who writes a message of a device's queue on the fitness web service to the device. Several
// downloads can read the same queued message before any of them has written it and told the
// service it was received: the sync started when the device is attached and a watch app's own
// install, say, both find the app's message. Each of them downloads it, but the message is
// written to the device once: every download of the same message (unit id and message id) that
// is under way shares one record, the first to claim it writes, and the others take the name
// it was written under instead of writing a second copy.
//
// A record lives as long as a download that took the message holds it (the one that wrote it
// until the service has answered its acknowledgement), and as long as a read of the queue that
// began meanwhile has not yet made its downloads: such a read may still list the message. A
// message that the service lists again to a read begun after all that (its acknowledgement was
// lost, say) is written again, as a message the service still lists must be.
//
// Threads: any; a claim blocks while another download writes the same message.

#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QueuedMessageDelivery {
 public:
  // The right to write the message (nothing) or the name of the file another download already
  // wrote it to (on the device, without a folder). Waits while another download writes it. A
  // caller given the right ends it with delivered() or released(). With `onDevice`, a name whose
  // file `onDevice` no longer finds (the device came back without it, or it is another copy of
  // the device) gives the right to write again.
  std::optional<QString> claim(const std::function<bool(const QString& fileName)>& onDevice = {});
  // The claimed write succeeded: the message is on the device as the named file.
  void delivered(const QString& fileName);
  // The claimed write failed: the next claim gets the right to write.
  void released();

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mWriting = false;
  std::optional<QString> mFileName;
};

class QueuedMessageDeliveries {
 public:
  // The one table of the process.
  static QueuedMessageDeliveries& shared();

  // A read of a unit's queue, from before it is sent until the downloads of what it listed are
  // made: until it ends (or is dropped), every record of the unit that exists or is made stays.
  class Reading {
   public:
    explicit Reading(QueuedMessageDeliveries& table, quint32 unitID) : mTable(table), mUnitID(unitID) {}
    void end();

   private:
    friend class QueuedMessageDeliveries;
    QueuedMessageDeliveries& mTable;
    const quint32 mUnitID;
    bool mEnded = false;                                        // guarded by the table's mutex
    std::vector<std::shared_ptr<QueuedMessageDelivery>> mKept;  // guarded by the table's mutex
  };
  std::shared_ptr<Reading> reading(quint32 unitID);
  // The record of the message, shared with every other download of it still holding one.
  std::shared_ptr<QueuedMessageDelivery> join(quint32 unitID, quint64 messageID);

 private:
  // Under the mutex: the readings still held and not ended, the others dropped.
  std::vector<std::shared_ptr<Reading>> readingsLocked();

  std::mutex mMutex;
  std::map<std::pair<quint32, quint64>, std::weak_ptr<QueuedMessageDelivery>> mRecords;
  std::vector<std::weak_ptr<Reading>> mReadings;
};
