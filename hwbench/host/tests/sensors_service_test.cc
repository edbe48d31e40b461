// The simulated sensors service, called in process as the program calls it:
// the list and readings from the root's script, flushes, the fault knobs and
// the log of calls.
#include <sensors/ISensors.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "sensors_service.h"
#include "sim_files.h"
#include "virtual_clock.h"

namespace {

using android::sp;
using android::hardware::hidl_vec;
using android::hardware::Return;
using namespace android::hardware::sensors::V1_0;

constexpr double kClockRate = 50;

// Each test writes a script into the root, fetches the service with getService, activates sensors
// and polls. The service runs in the test process and keeps its state between calls, while knobs
// are phone.conf lines that can be added while a test already holds the service.
class SensorsServiceTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // Clears what an earlier test left in the service, such as active sensors, since the tests
    // share one process.
    host::ResetSensorsService();
    host::SetClockRate(kClockRate);
  }
  void TearDown() override {
    // The rate belongs to the whole process, so it goes back to real time for whatever test runs
    // next.
    host::SetClockRate(1);
    LayerTest::TearDown();
  }

  // The lines used here are "sensor HANDLE TYPE POWER NAME", where the name may hold spaces,
  // "reading HANDLE TIME VALUES..." and "repeat HANDLE INTERVAL", where an interval of 0 means the
  // last reading does not come again.
  void Script(const std::string& text) { root().WriteFile("/.sim/sensors", text); }

  // Copies the events out inside the callback, because the hidl_vec belongs to the call. The call
  // itself must succeed, so tests of a dead service use service->poll directly; an error the
  // service reports arrives through `result` instead.
  std::vector<Event> Poll(const sp<ISensors>& service, int max, Result* result = nullptr) {
    std::vector<Event> out;
    Return<void> ret = service->poll(
        max, [&](Result r, const hidl_vec<Event>& events, const hidl_vec<SensorInfo>&) {
          if (result != nullptr) *result = r;
          out = events;
        });
    EXPECT_TRUE(ret.isOk());
    return out;
  }
};

TEST_F(SensorsServiceTest, ListsTheScriptsSensorsInOrder) {
  Script("# handle type power name\nsensor 3 1 0.5 Acc One\nsensor 9 8 0 Prox\n");
  sp<ISensors> service = ISensors::getService("default");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(ISensors::getService("other"), nullptr);
  std::vector<SensorInfo> list;
  ASSERT_TRUE(service->getSensorsList([&](const hidl_vec<SensorInfo>& l) { list = l; }).isOk());
  ASSERT_EQ(list.size(), 2u);
  sensor_t record;
  convertToSensor(list[0], &record);
  EXPECT_STREQ(record.name, "Acc One");
  EXPECT_EQ(record.handle, 3);
  EXPECT_EQ(record.type, 1);
  EXPECT_FLOAT_EQ(record.power, 0.5f);
  // convertToSensor allocates these four strings, and the record holds them as const pointers,
  // hence the casts. They are freed only after the last check of the record.
  free(const_cast<char*>(record.name));
  free(const_cast<char*>(record.vendor));
  free(const_cast<char*>(record.stringType));
  free(const_cast<char*>(record.requiredPermission));
  EXPECT_EQ(list[1].name, "Prox");
  EXPECT_EQ(list[1].power, 0.0f);
}

TEST_F(SensorsServiceTest, ReadingsFollowEachActivationAndAFlushIsAnswered) {
  // One flush answer, two accelerometer readings and one light reading make the four events
  // awaited below; the zero repeats keep a fifth from appearing.
  Script("sensor 1 1 1 Acc\nsensor 2 5 1 Light\n"
         "reading 1 10 1 2 3\nreading 1 30 4 5 6\nrepeat 1 0\n"
         "reading 2 20 7\nrepeat 2 0\n");
  sp<ISensors> service = ISensors::getService();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->flush(1), Result::BAD_VALUE);  // not active
  EXPECT_EQ(service->activate(1, true), Result::OK);
  EXPECT_EQ(service->flush(1), Result::OK);
  EXPECT_EQ(service->activate(2, true), Result::OK);
  // Everything due so far in time order, at most as many as asked.
  std::vector<Event> events;
  // A poll may bring only part of the events, so each round asks for the rest: after one event it
  // asks for 3. The count asked for never reaches 0 inside the loop.
  while (events.size() < 4) {
    for (const Event& e : Poll(service, 4 - static_cast<int>(events.size()))) events.push_back(e);
  }
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].sensorType, SENSOR_TYPE_META_DATA);
  sensors_event_t c;
  convertToSensorEvent(events[0], &c);
  EXPECT_EQ(c.version, 104);
  EXPECT_EQ(c.meta_data.what, META_DATA_FLUSH_COMPLETE);
  EXPECT_EQ(c.meta_data.sensor, 1);
  // The readings in time order. Where the light reading falls among the two of the
  // accelerometer depends on the (real) time between the activations.
  std::vector<const Event*> acc, light;
  // Starts past the flush answer at index 0, whose timestamp is not compared either. The stored
  // pointers lead into `events`, which must not grow from here on.
  for (size_t i = 1; i < events.size(); ++i) {
    if (i > 1) {
      EXPECT_LE(events[i - 1].timestamp, events[i].timestamp);
    }
    (events[i].sensorHandle == 1 ? acc : light).push_back(&events[i]);
  }
  ASSERT_EQ(acc.size(), 2u);
  ASSERT_EQ(light.size(), 1u);
  EXPECT_EQ(acc[0]->data[2], 3.0f);
  EXPECT_EQ(acc[1]->data[0], 4.0f);
  convertToSensorEvent(*acc[1], &c);
  EXPECT_EQ(c.type, 1);
  EXPECT_EQ(c.data[1], 5.0f);
  EXPECT_EQ(light[0]->sensorType, SENSOR_TYPE_LIGHT);
  EXPECT_EQ(light[0]->data[0], 7.0f);
  // Switched off and on again: the readings start over.
  EXPECT_EQ(service->activate(1, false), Result::OK);
  EXPECT_EQ(service->activate(2, false), Result::OK);
  EXPECT_EQ(service->activate(1, true), Result::OK);
  // Only sensor 1 is active now, so the first event must be its first reading, 1 2 3, and not the
  // 4 5 6 it had reached before.
  std::vector<Event> again = Poll(service, 16);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].data[0], 1.0f);
  // The log holds the refused flush as well as the accepted one, but no line for polls.
  EXPECT_EQ(host::ReadHostFile(host::SimPath("sensors.log")),
            "flush 1\nactivate 1 1\nflush 1\nactivate 2 1\nactivate 1 0\nactivate 2 0\n"
            "activate 1 1\n");
}

TEST_F(SensorsServiceTest, TheLastReadingRepeats) {
  // The reading is due at once and then every 100 ms of program time, which is 2 ms on the host.
  Script("sensor 1 1 1 Acc\nreading 1 0 8\nrepeat 1 100\n");
  sp<ISensors> service = ISensors::getService();
  ASSERT_NE(service, nullptr);
  service->activate(1, true);
  // A poll that comes more than a repeat late (a stall of 2 ms at this rate)
  // also gets the one repeat it missed, never more.
  for (int n = 0; n < 3; ++n) {
    std::vector<Event> events = Poll(service, 16);
    ASSERT_GE(events.size(), 1u);
    ASSERT_LE(events.size(), 2u);
    for (const Event& event : events) EXPECT_EQ(event.data[0], 8.0f);
  }
}

// A faulty driver's values: not finite, or beyond any int.
TEST_F(SensorsServiceTest, ReadingsCarryNonFiniteAndHugeValues) {
  Script("sensor 1 1 1 Acc\nreading 1 0 nan inf -inf\nreading 1 0 3e9 -3e9 100.5\nrepeat 1 0\n");
  sp<ISensors> service = ISensors::getService();
  ASSERT_NE(service, nullptr);
  service->activate(1, true);
  std::vector<Event> events;
  // Asking for 16 leaves room for a surplus event, which the exact count below would catch.
  while (events.size() < 2) {
    for (const Event& e : Poll(service, 16)) events.push_back(e);
  }
  ASSERT_EQ(events.size(), 2u);
  // NaN is unequal even to itself, so EXPECT_EQ could not check it. The finite values below are
  // exact as floats and can be compared directly.
  EXPECT_TRUE(std::isnan(events[0].data[0]));
  EXPECT_EQ(events[0].data[1], std::numeric_limits<float>::infinity());
  EXPECT_EQ(events[0].data[2], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(events[1].data[0], 3e9f);
  EXPECT_EQ(events[1].data[1], -3e9f);
  EXPECT_EQ(events[1].data[2], 100.5f);
}

TEST_F(SensorsServiceTest, FaultKnobs) {
  Script("sensor 1 1 1 Acc\nreading 1 0 8\n");
  // The first two lookups fail and the third succeeds, so the number of getService calls matters
  // here.
  root().AddConfigLine("sensors.missing = 2");
  EXPECT_EQ(ISensors::getService(), nullptr);
  EXPECT_EQ(ISensors::getService(), nullptr);
  sp<ISensors> service = ISensors::getService();
  ASSERT_NE(service, nullptr);
  root().AddConfigLine("sensors.missing = -1");
  EXPECT_EQ(ISensors::getService(), nullptr);

  // Here the call goes through and the service answers with an error and no events, unlike the
  // dead calls below, where the transaction itself fails.
  root().AddConfigLine("sensors.poll_error = 1");
  service->activate(1, true);
  Result result = Result::OK;
  EXPECT_TRUE(Poll(service, 4, &result).empty());
  EXPECT_EQ(result, Result::BAD_VALUE);
  root().AddConfigLine("sensors.poll_error = 0");

  root().AddConfigLine("sensors.dead = poll");
  // A poll for no events still succeeds under this knob; only the poll for 4 below finds the
  // service dead.
  EXPECT_TRUE(service->poll(0, [](Result, const hidl_vec<Event>&,
                                  const hidl_vec<SensorInfo>&) {}).isOk());
  Return<void> dead = service->poll(4, [](Result, const hidl_vec<Event>&,
                                          const hidl_vec<SensorInfo>&) {});
  EXPECT_FALSE(dead.isOk());
  EXPECT_EQ(dead.description(), "Status(EX_TRANSACTION_FAILED): 'DEAD_OBJECT'");
  root().AddConfigLine("sensors.dead = activate");
  EXPECT_FALSE(service->activate(1, false).isOk());
  root().AddConfigLine("sensors.dead = list");
  EXPECT_FALSE(service->getSensorsList([](const hidl_vec<SensorInfo>&) {}).isOk());
}

TEST_F(SensorsServiceTest, WrongEventVersionAndOverfill) {
  std::string script = "sensor 1 1 1 Acc\n";
  // Ten readings due at once are enough to fill the 2 events asked for plus the 5 of the overfill,
  // which gives the 7 expected.
  for (int n = 0; n < 10; ++n) script += "reading 1 0 1\n";
  Script(script);
  root().AddConfigLine("sensors.event_version = 96");
  root().AddConfigLine("sensors.overfill = 5");
  sp<ISensors> service = ISensors::getService();
  ASSERT_NE(service, nullptr);
  service->activate(1, true);
  service->flush(1);
  std::vector<Event> events = Poll(service, 2);
  EXPECT_EQ(events.size(), 7u);
  sensors_event_t c;
  convertToSensorEvent(events[0], &c);
  EXPECT_EQ(c.version, 96);
}

}  // namespace
