// A run host whose dialogs are answered by a script and that records what the run shows.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion/file_streams.h"
#include "conversion/input_inspection.h"
#include "conversion/run_host.h"
#include "ui/window_run.h"

namespace quarnel::conversion {

// The window's run, which most of the run's tests drive through this host.
using ui::ButtonIQConversionClick;
using ui::ButtonStopClick;
using ui::ConverterState;
using ui::InputChoice;
using ui::OutputChoice;
using ui::OutputProposal;

class ScriptedHost : public ui::WindowHost {
public:
    std::optional<InputChoice> input;                 // empty: the open dialog is cancelled
    std::optional<OutputChoice> output;               // empty: the save dialog is cancelled
    std::function<void(int block)> onPendingMessages; // called once per block, from 1

    std::vector<std::string> messages;
    std::map<InputLine, std::string> labels;
    std::vector<std::string> events; // "running", "working", "idle", "ready" in order
    std::vector<int> remainingSeconds;
    std::optional<OutputProposal> proposal;
    int openDialogFilterIndex = 0;
    int blocks = 0;

    std::optional<InputChoice> chooseInput(int filterIndex, const std::string&) override {
        openDialogFilterIndex = filterIndex;
        return input;
    }
    std::optional<OutputChoice> chooseOutput(const OutputProposal& offered) override {
        proposal = offered;
        return output;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void setLabel(InputLine label, const std::string& text) override { labels[label] = text; }
    void setRunning(bool running) override { events.push_back(running ? "running" : "idle"); }
    void setWorking(bool working) override { events.push_back(working ? "working" : "ready"); }
    void showRemaining(int hours, int minutes, int seconds) override {
        remainingSeconds.push_back(3600 * hours + 60 * minutes + seconds);
    }
    void processPendingMessages() override {
        ++blocks;
        if (onPendingMessages) {
            onPendingMessages(blocks);
        }
    }
};

// What the run's inspection finds in the file at `path` (it must be accepted).
inline InputInspection inspectFile(const std::string& path, InputKind kind) {
    InputStream input;
    if (!input.open(path)) {
        return {};
    }
    auto result = inspectInput(input, kind, ",");
    return std::holds_alternative<InputInspection>(result) ? std::get<InputInspection>(result)
                                                           : InputInspection{};
}

} // namespace quarnel::conversion
