// usbsim's music watch on a fake USB bus (umockdev's usbfs emulation), met through libusb by two
// initiators: Debian's libmtp, written by others, and our own over the libusb form of the USB
// seam. What libmtp sends must land byte for byte, what it gets must be what the device holds,
// and both must see the same objects. The program must run under umockdev-wrapper (CTest runs it
// so); without it every case is skipped.

#include "SimMtpUsbfs.h"
#include "mtp-io/MtpDevice.h"
#include "usb-io/LibusbBackend.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libmtp.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kInternal = 0x00010001;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + seed + (i >> 11));
  return bytes;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class MtpUsbfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!usbsim::SimMtpUsbfs::UnderWrapper()) GTEST_SKIP() << "needs umockdev-wrapper";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / ("mtp-usbfs-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(root);
    writeBytes(root / "internal" / "Dodoze" / "DodozeDevice.xml", {'<', 'D', '/', '>'});
    writeBytes(root / "internal" / "Music" / "song.mp3", pattern(70000, 1));
    usbsim::SimMtpDeviceData data;
    data.storages = {{kInternal, 3, "Internal Storage", "", (root / "internal").string(), 256ull << 20}};
    device = std::make_shared<usbsim::SimMtpDevice>(data);
    bus = std::make_unique<usbsim::SimMtpUsbfs>(device);
    ASSERT_TRUE(bus->Active());
  }
  void TearDown() override {
    bus.reset();
    device.reset();
    if (!root.empty()) fs::remove_all(root);
  }

  fs::path root;
  std::shared_ptr<usbsim::SimMtpDevice> device;
  std::unique_ptr<usbsim::SimMtpUsbfs> bus;
};

// libmtp's session, closed when it goes.
struct Libmtp {
  LIBMTP_raw_device_t* raw = nullptr;
  int count = 0;
  LIBMTP_mtpdevice_t* device = nullptr;
  Libmtp() {
    LIBMTP_Init();
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) == LIBMTP_ERROR_NONE && count > 0)
      device = LIBMTP_Open_Raw_Device_Uncached(&raw[0]);
  }
  ~Libmtp() {
    if (device) LIBMTP_Release_Device(device);
    free(raw);
  }
  LIBMTP_file_t* Find(uint32_t storage, uint32_t parent, const char* name) {
    LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(device, storage, parent);
    LIBMTP_file_t* found = nullptr;
    while (files) {
      LIBMTP_file_t* next = files->next;
      if (!found && std::strcmp(files->filename, name) == 0) {
        found = files;
        found->next = nullptr;
      } else {
        LIBMTP_destroy_file_t(files);
      }
      files = next;
    }
    return found;
  }
};

TEST_F(MtpUsbfsTest, LibmtpDetectsListsSendsGetsAndDeletes) {
  Libmtp mtp;
  ASSERT_EQ(mtp.count, 1);
  EXPECT_EQ(mtp.raw[0].device_entry.vendor_id, 0x2AD4);
  ASSERT_NE(mtp.device, nullptr);
  ASSERT_EQ(LIBMTP_Get_Storage(mtp.device, LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
  ASSERT_NE(mtp.device->storage, nullptr);
  EXPECT_EQ(mtp.device->storage->id, kInternal);
  EXPECT_STREQ(mtp.device->storage->StorageDescription, "Internal Storage");

  LIBMTP_file_t* music = mtp.Find(kInternal, LIBMTP_FILES_AND_FOLDERS_ROOT, "Music");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->filetype, LIBMTP_FILETYPE_FOLDER);
  LIBMTP_file_t* song = mtp.Find(kInternal, music->item_id, "song.mp3");
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->filesize, 70000u);

  // Every size around a packet, sent by libmtp and checked on the device's disk, then got back.
  for (const size_t size : {size_t(0), size_t(499), size_t(500), size_t(512), size_t(1012), size_t(200000)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = pattern(size, uint8_t(size));
    const fs::path local = root / ("local-" + std::to_string(size));
    writeBytes(local, bytes);
    LIBMTP_file_t* file = LIBMTP_new_file_t();
    file->filename = strdup(("sent-" + std::to_string(size) + ".bin").c_str());
    file->filesize = size;
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    file->parent_id = music->item_id;
    file->storage_id = kInternal;
    ASSERT_EQ(LIBMTP_Send_File_From_File(mtp.device, local.c_str(), file, nullptr, nullptr), 0);
    EXPECT_EQ(readBytes(root / "internal" / "Music" / file->filename), bytes);
    const fs::path back = root / ("back-" + std::to_string(size));
    ASSERT_EQ(LIBMTP_Get_File_To_File(mtp.device, file->item_id, back.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readBytes(back), bytes);
    ASSERT_EQ(LIBMTP_Delete_Object(mtp.device, file->item_id), 0);
    EXPECT_FALSE(fs::exists(root / "internal" / "Music" / file->filename));
    LIBMTP_destroy_file_t(file);
  }
  const fs::path songBack = root / "song-back";
  ASSERT_EQ(LIBMTP_Get_File_To_File(mtp.device, song->item_id, songBack.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(readBytes(songBack), pattern(70000, 1));
  LIBMTP_destroy_file_t(song);
  LIBMTP_destroy_file_t(music);
}

TEST_F(MtpUsbfsTest, OurLibusbFormSeesWhatLibmtpWrote) {
  {
    Libmtp mtp;
    ASSERT_NE(mtp.device, nullptr);
    const std::vector<uint8_t> bytes = pattern(1012, 5);
    const fs::path local = root / "local";
    writeBytes(local, bytes);
    LIBMTP_file_t* file = LIBMTP_new_file_t();
    file->filename = strdup("from-libmtp.bin");
    file->filesize = bytes.size();
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    file->parent_id = 0;
    file->storage_id = kInternal;
    ASSERT_EQ(LIBMTP_Send_File_From_File(mtp.device, local.c_str(), file, nullptr, nullptr), 0);
    LIBMTP_destroy_file_t(file);
  }
  const auto backend = LibusbBackend::Create(0x2AD4);
  ASSERT_TRUE(backend);
  const auto records = backend->ListDevices();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].serial, device->Data().serial);
  mtp::ErrorEntry why;
  auto ours = mtp::Device::Open(*backend, records[0], &why);
  ASSERT_TRUE(ours) << why.text;
  uint32_t handle = 0;
  for (const mtp::File& file : ours->GetFilesAndFolders(kInternal, ptp::kRootParent))
    if (file.name == "from-libmtp.bin") handle = file.itemId;
  ASSERT_NE(handle, 0u);
  std::vector<uint8_t> back;
  ASSERT_EQ(ours->GetFile(handle,
                          [&](const uint8_t* d, size_t n) {
                            back.insert(back.end(), d, d + n);
                            return true;
                          },
                          {}),
            0);
  EXPECT_EQ(back, pattern(1012, 5));
  // Our sends of whole packets and of a short one land byte for byte through libusb too.
  for (const size_t size : {size_t(500), size_t(499), size_t(600000)}) {
    const std::vector<uint8_t> bytes = pattern(size, 11);
    auto offset = std::make_shared<size_t>(0);
    mtp::File file;
    file.storageId = kInternal;
    file.parentId = ptp::kRootParent;
    file.name = "ours-" + std::to_string(size) + ".bin";
    file.size = size;
    ASSERT_EQ(ours->SendFile(file,
                             [&](uint8_t* out, size_t room) {
                               const size_t n = std::min(room, bytes.size() - *offset);
                               std::memcpy(out, bytes.data() + *offset, n);
                               *offset += n;
                               return n;
                             },
                             {}),
              0)
        << ours->ErrorStack().back().text;
    EXPECT_EQ(readBytes(root / "internal" / file.name), bytes);
  }
}

}  // namespace
