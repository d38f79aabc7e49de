// The doctor's probes: the Load's own identification on each path, then what answered.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "jex/classify.hpp"
#include "jex/jex_port.hpp"
#include "porter/doctor.hpp"
#include "porter/identify.hpp"
#include "rv/rv_comm_thread.hpp"

namespace porter {

namespace {

// The probes report through the Load's messages ("could not connect", ...); the doctor says
// what it saw in its own words instead of stopping at a message box for each.
class QuietMessages final : public ui::Ui {
public:
    explicit QuietMessages(ui::Ui& inner) : inner_(inner) {}

    void Post(std::function<void()> work) override { inner_.Post(std::move(work)); }
    std::unique_ptr<ui::Timer> StartTimer(uint32_t intervalMs, std::function<void()> tick) override {
        return inner_.StartTimer(intervalMs, std::move(tick));
    }
    void RunUntil(const std::function<bool()>& done) override { inner_.RunUntil(done); }
    void RunForm(ui::MainForm& form, const std::function<void(uint32_t)>& onCommand,
                 const std::function<bool()>& closeRequested) override {
        inner_.RunForm(form, onCommand, closeRequested);
    }
    ui::Answer ShowMessage(const ui::MessageBoxRequest&) override { return ui::Answer::Ok; }
    void PumpMessages() override { inner_.PumpMessages(); }
    std::unique_ptr<ui::ProgressView> OpenProgress(const ui::ProgressRequest& request) override {
        return inner_.OpenProgress(request);
    }
    std::unique_ptr<ui::StatusWindow> OpenStatusWindow(const std::string& frameTitle,
                                                       const std::string& text) override {
        return inner_.OpenStatusWindow(frameTitle, text);
    }
    ui::DialogResult RunDialog(const ui::DialogTemplate& dialog) override { return inner_.RunDialog(dialog); }
    std::unique_ptr<ui::MainForm> OpenMainForm(const ui::DialogTemplate& form) override {
        return inner_.OpenMainForm(form);
    }

private:
    ui::Ui& inner_;
};

std::string Hex4(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

DoctorProbe ProbeRvPath(int port, const DoctorProbeTimes& times, CPorterUi& ui) {
    DoctorProbe probe{.path = "RV"};
    CProgressDlg progress(ui);  // never shown: the probe only looks at its Cancel
    if (!ProbeRv(PortName(port), times.rvMs, progress, &probe.bytes)) {
        probe.seen = probe.bytes == 0 ? LineSeen::Nothing : LineSeen::Noise;
        return probe;
    }
    // The announcement came: the download thread's own steps up to the model tell which.
    std::mutex stepLock;
    rv::CRVCommThread thread(stepLock);
    thread.SetPortNumber(port);
    thread.SetIdentifyOnly();
    thread.SetOnExit([&ui] { ui.Ui().Post([] {}); });
    thread.Start();
    ui.Ui().RunUntil([&] { return !thread.Running(); });
    thread.Join();
    if (thread.Result() == 1 || thread.Result() == rv::CRVCommThread::kResultWrongModel) {
        probe.seen = LineSeen::Answered;
        probe.model = "RV organizer, model code " + Hex4(thread.ModelCode());
        if (thread.Result() != 1) probe.detail = "a model porter does not load";
    } else {
        probe.seen = LineSeen::Noise;
        probe.detail = "it announced itself, but the connection failed (link error " + Hex4(thread.LastError()) + ")";
    }
    return probe;
}

bool PlainText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The model's name: the system information up to " Version".
std::string ModelName(const std::string& systemInformation) {
    const size_t end = systemInformation.find(" Version");
    return systemInformation.substr(0, end);
}

const char* ClassText(jex::ModelClass model) {
    switch (model) {
        case jex::ModelClass::Dm:
            return "DM organizer";
        case jex::ModelClass::Gx:
            return "GX organizer";
        case jex::ModelClass::GxWithPrograms:
            return "GX organizer with programs";
        case jex::ModelClass::NeedsUpdate:
            return "needs a system update before porter loads it";
        case jex::ModelClass::NotCompatible:
            break;
    }
    return "not compatible with porter";
}

// listenOnly: an organizer answered on another path already, and the commands that follow a
// probe would only reach it as bytes it does not understand.
DoctorProbe ProbeJexPath(int port, int mode, const DoctorProbeTimes& times, CPorterUi& ui, bool listenOnly) {
    DoctorProbe probe{.path = mode == jex::kInfrared ? "JEX infrared" : "JEX docking"};
    jex::CJexPort jexPort(ui);
    CProgressDlg progress(ui);  // never shown: no window opens for the probe
    jexPort.AttachProgress(&progress);
    const bool found = jexPort.ProbeJex(port, mode, static_cast<uint32_t>(times.jexMs), std::string());
    probe.bytes = jexPort.BytesRead();
    if (!found) {
        probe.seen = probe.bytes == 0 ? LineSeen::Nothing : LineSeen::Noise;
        return probe;
    }
    if (listenOnly) {
        jexPort.Close();
        probe.bytes = std::max<size_t>(jexPort.BytesRead(), 1);
        probe.seen = LineSeen::Noise;
        probe.detail = "the organizer that answered on another path; no command sent";
        return probe;
    }
    std::string info;
    // Over infrared any byte passes the probe; an organizer's system information is text.
    if (!jexPort.ReceiveStartBlock() || !jexPort.ReceiveSystemInformation(info) || !PlainText(info)) {
        probe.bytes = std::max<size_t>(jexPort.BytesRead(), 1);
        probe.seen = LineSeen::Noise;
        probe.detail = "no organizer's start block and system information came in this framing";
        return probe;
    }
    const jex::ModelClass model = jex::ClassifyModel(info);
    probe.seen = LineSeen::Answered;
    probe.model = ModelName(info) + " (" + ClassText(model) + ")";
    probe.detail = "system information \"" + info + "\"";
    // DM organizers answer the Load's memory question; the others are not asked.
    if (model == jex::ModelClass::Dm) {
        const int memory = jexPort.Memory();
        probe.memory = memory == 1   ? "room for a Load (\"WSYS MEM\" answered OK)"
                       : memory == 0 ? "full (\"WSYS MEM\" answered NG)"
                                     : "no answer to \"WSYS MEM\"";
    }
    probe.bytes = jexPort.BytesRead();
    jexPort.Reset();  // leaves the organizer as a Load that ends early would
    return probe;
}

// After silence on every path: bytes sent that come back unchanged are the cable's or
// adapter's echo.
bool LineEchoes(int port) {
    platform::SerialPort line;
    if (!line.Open(PortName(port), platform::LineSettings{})) return false;
    static constexpr uint8_t kPattern[] = {0x55, 0xAA, 0x0F, 0xF0};
    const platform::Deadline deadline(300);
    if (!line.Write(kPattern, sizeof kPattern, deadline).Complete()) return false;
    uint8_t back[sizeof kPattern] = {};
    const platform::TransferResult read = line.Read(back, sizeof back, sizeof back, deadline);
    return read.Complete() && std::equal(std::begin(kPattern), std::end(kPattern), back);
}

}  // namespace

std::vector<DoctorProbe> ProbePaths(int port, ui::Ui& ui, const DoctorProbeTimes& times) {
    QuietMessages messages(ui);
    CResources resources;
    CPorterUi porterUi(messages, resources);
    std::vector<DoctorProbe> probes;
    if (platform::OpenFailure failure; !platform::TestPort(PortName(port), &failure)) {
        for (const char* path : {"RV", "JEX docking", "JEX infrared"})
            probes.push_back({.path = path, .seen = LineSeen::NotOpened, .detail = failure.message});
        return probes;
    }
    const auto answered = [&] {
        return std::any_of(probes.begin(), probes.end(),
                           [](const DoctorProbe& probe) { return probe.seen == LineSeen::Answered; });
    };
    probes.push_back(ProbeRvPath(port, times, porterUi));
    probes.push_back(ProbeJexPath(port, jex::kDocking, times, porterUi, answered()));
    probes.push_back(ProbeJexPath(port, jex::kInfrared, times, porterUi, answered()));
    const bool allSilent = std::all_of(probes.begin(), probes.end(),
                                       [](const DoctorProbe& probe) { return probe.seen == LineSeen::Nothing; });
    if (allSilent && LineEchoes(port)) {
        for (DoctorProbe& probe : probes) probe.seen = LineSeen::EchoOnly;
    }
    return probes;
}

}  // namespace porter
