// What the recorder's tests share: the libraries they bind, the session
// they record, the log of the port library the recorder wraps, and a
// folder of each test's own for its files.
#ifndef PEXU_TEST_RECORDER_FIXTURE_H
#define PEXU_TEST_RECORDER_FIXTURE_H

#define PEXU_NO_SCICOS
#include "pexu.h"

#include "pexurec.h"
#include "port_abi.h"
#include "recording_reader.h"
#include "temp_folder.h"
#include "this_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pexurec_test {

constexpr int kPort = 888;
extern const std::string kBin, kRecorder, kLoggingPort, kSimulator;
extern std::string programPath;

void setVariable(const char *name, const std::string &value);

// The session every test records: the binding's idle cycle, a write, a
// read and a configuration write (which gives up: the logging port is no
// device), at small bus timings.
void runSession();

// What the logging port saw, as accesses.
struct Log {
    std::vector<RecordedAccess> accesses;
    bool addressesAreThePorts = true;
};
Log loggingPortLog();

// The session bound straight to the logging port: what the recording must
// hold, access for access.
std::vector<RecordedAccess> sessionWithoutRecorder(std::vector<int> *results = nullptr);

// The dump the recorder's own form at live turns into (written at dump).
Recording convertedRecording(const std::string &live, const std::string &dump);

// libpexu's binding report.
std::string bindingReport();

// Runs this program again with the arguments (the variables are
// inherited); its exit status, or -1 when it did not exit (a signal).
int runSelf(const std::vector<std::string> &arguments);

class RecorderTest : public ::testing::Test {
protected:
    pexu_test::TempFolder folder;
    std::string recording = folder.file("session.vcd");
    std::string live = recording + ".pexurec";

    void SetUp() override { record(kLoggingPort); }
    void TearDown() override {
        PEXU_Close();
        for (const char *name :
             {PEXU_PORT_LIBRARY_VARIABLE, PEXUREC_FILE_VARIABLE, PEXUREC_PORT_LIBRARY_VARIABLE,
              PEXUREC_SESSION_VARIABLE, PEXUREC_OVERWRITE_VARIABLE, "PEXU_SIM_REPLAY"})
            setVariable(name, "");
    }
    void record(const std::string &wrapped) {
        setVariable(PEXU_PORT_LIBRARY_VARIABLE, kRecorder);
        setVariable(PEXUREC_PORT_LIBRARY_VARIABLE, wrapped);
        setVariable(PEXUREC_FILE_VARIABLE, recording);
        setVariable(PEXUREC_SESSION_VARIABLE, "");
    }
};

} // namespace pexurec_test

#endif /* PEXU_TEST_RECORDER_FIXTURE_H */
