// The device search page's search for a new ANT device, through the device manager, on the
// simulated stick (in process) with one watch in range.
#include "DeviceLib/DeviceIO/AntErrors.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceManagerTestSupport.h"
#include "FakeUsbBackend.h"
#include "SimAntfsDevice.h"
#include "SimStick.h"
#include "service/pellamService/devices/DeviceActions.h"

namespace {

using namespace devmgrtest;
constexpr quint32 kWatch = 3'900'123'456u;

class AntSearchTest : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    antsim::SimDeviceData data;
    data.serialNumber = kWatch;
    data.passkey = {9, 8, 7, 6, 5, 4, 3, 2};
    antsim::SimStickConfig config;
    config.pairings.push_back({1, kWatch});
    stick = std::make_shared<antsim::SimStick>(config);
    stick->AddDevice(std::make_shared<antsim::SimAntfsDevice>(std::move(data)));
    backend->Plug(stick, antsim::SimStickForm::Direct);
    AntManagerConfig managerConfig;
    auto usb = backend;
    managerConfig.makeBackend = [usb] { return std::shared_ptr<UsbBackend>(usb); };
    // The clock stands still: a search that finds nothing listens until something ends it.
    managerConfig.clock = &clock;
    ant = std::make_shared<AntManager>(managerConfig);
    AntManager::setSharedInstance(ant);
  }
  void TearDown() override {
    ant->stop();  // ends any search still listening
    ManagerFixture::TearDown();
    AntManager::setSharedInstance(nullptr);
    ant.reset();
  }

  QRVManualClock clock;
  std::shared_ptr<antsim::FakeUsbBackend> backend = std::make_shared<antsim::FakeUsbBackend>();
  std::shared_ptr<antsim::SimStick> stick;
  std::shared_ptr<AntManager> ant;
};

// "Search Again" while the page's search listens for a device other than the one it found: the
// newer search does not wait for the stick until the older one's minute is over (here: for good),
// and the page hears one end, the newer search's, so it does not start yet another search that
// would replace the newer one in turn.
TEST_F(AntSearchTest, SearchAgainReplacesTheSearchUnderWayAndOnlyTheNewerOneEnds) {
  // The stick has seen the watch once, so a search can leave it out.
  Error error;
  ASSERT_TRUE(ant->searchForDeviceWithWhitelist({kWatch}, {}, 0, &error)) << error.message().toStdString();
  startManager();

  manager->actions().findNewAntDevice({kWatch});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return ant->state() == AntManager::kBusy; }));
  manager->actions().findNewAntDevice({});
  ASSERT_TRUE(delegate.waitFor("antSearchComplete"));
  // An end of the older search would have come first: it is over before the newer one starts.
  const auto ends = delegate.named("antSearchComplete");
  ASSERT_EQ(ends.size(), 1);
  EXPECT_EQ(ends[0].value, 1);  // found
}

}  // namespace
