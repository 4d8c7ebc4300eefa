// The main window on Qt's offscreen platform: its controls and start-up state, the handlers and
// enabling rules, the numeric limits, and whole runs through the start button with the dialogs
// answered by a script, compared with the command line's output.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <cmath>

#include "conversion/channel_plan.h"
#include "dsp/lowpass_coefficients.h"
#include "support/emission_scene.h"
#include "support/wav_builder.h"
#include "ui/channel_table.h"
#include "ui/file_dialogs.h"
#include "ui/filter_cutoff.h"
#include "ui/form_controls.h"
#include "ui/numedit.h"
#include "ui/qt_file_dialogs.h"
#include "ui/qt_translations.h"
#include "ui/sound_output.h"
#include "ui/unit_Quarnel.h"
#include "ui/waterfall_panel.h"

using quarnel::conversion::RunOutcome;
using quarnel::test_support::TempDir;
using quarnel::ui::InputChoice;
using quarnel::ui::OutputChoice;
using quarnel::ui::OutputProposal;
using quarnel::ui::TNumEdit;
using quarnel::ui::TQuarnelForm;
namespace ts = quarnel::test_support;

namespace {

// Answers the dialogs from its fields and records what the window asked.
class ScriptedDialogs : public quarnel::ui::FileDialogs {
public:
    std::optional<InputChoice> input;        // empty: the open dialog is cancelled
    std::optional<OutputChoice> output;      // empty: the save dialog is cancelled
    std::optional<std::string> outputFolder; // empty: the folder dialog is cancelled
    std::optional<std::string> channelFile;  // empty: the channel file dialogs are cancelled
    std::vector<std::string> folderStarts;
    std::vector<int> openFilterIndices;
    std::vector<OutputProposal> proposals;
    QStringList messages;

    std::optional<InputChoice> open(int filterIndex, const std::string&) override {
        openFilterIndices.push_back(filterIndex);
        return input;
    }
    std::optional<OutputChoice> save(const OutputProposal& proposal) override {
        proposals.push_back(proposal);
        return output;
    }
    std::optional<std::string> folder(const std::string& startFolder) override {
        folderStarts.push_back(startFolder);
        return outputFolder;
    }
    std::optional<std::string> openChannelFile(const std::string&) override { return channelFile; }
    std::optional<std::string> saveChannelFile(const std::string&) override { return channelFile; }
    void message(const QString& text) override { messages << text; }
};

// Plays nothing: takes every sample the window's source gives at once, in pieces of an odd
// size, as a sound device would take them over time.
class RecordingSink : public quarnel::ui::SoundOutput {
public:
    std::vector<std::int16_t> samples;
    int rateHz = 0;
    int starts = 0;

    std::optional<QString> start(Source source, int rate) override {
        ++starts;
        rateHz = rate;
        samples.clear();
        std::vector<std::int16_t> piece(1001);
        for (std::size_t got = source(piece); got > 0; got = source(piece)) {
            samples.insert(samples.end(), piece.begin(), piece.begin() + static_cast<long>(got));
        }
        return std::nullopt;
    }
    void stop() override {}
    bool isPlaying() const override { return false; }
    double playedSeconds() const override {
        return rateHz > 0 ? static_cast<double>(samples.size()) / rateHz : 0.0;
    }
};

// A shown window with scripted dialogs.
struct Window {
    TQuarnelForm form;
    ScriptedDialogs* dialogs = nullptr;

    Window() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        form.setFileDialogs(std::move(scripted));
        form.show();
    }
    template <class Widget> Widget* get(const char* name) {
        auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no control %s", name);
        }
        return widget;
    }
    QLabel* label(const char* name) { return get<QLabel>(name); }
    QComboBox* combo(const char* name) { return get<QComboBox>(name); }
    QPushButton* button(const char* name) { return get<QPushButton>(name); }
    QCheckBox* checkBox(const char* name) { return get<QCheckBox>(name); }
    TNumEdit* numEdit(const char* name) { return get<TNumEdit>(name); }

    // Replaces the combo's text by typing, with its list closed.
    void typeInto(const char* comboName, const QString& text) {
        QLineEdit* edit = combo(comboName)->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Replaces the field's text by typing.
    void typeInto(TNumEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, text);
        }
    }
    // Runs `action` at the run's first pass through the event loop, after the first block.
    void duringRun(std::function<void()> action) {
        QMetaObject::invokeMethod(&form, std::move(action), Qt::QueuedConnection);
    }
    void start() { button("ButtonIQConversion")->click(); }
};

// Settings made through the window's controls and the same settings for quarnel-cli.
struct RunCase {
    const char* name;
    std::function<void(Window&)> apply;
    QStringList cliArguments;
    bool isSigned8 = false;
    int saveFilterIndex = 1;
};

// A tone at a few kHz plus noise: every mode and filter has something to work on.
std::vector<std::int16_t> testSignal(std::size_t frames) {
    auto iq = ts::complexTone(frames, 3100.0, 48000.0, 0.4);
    const auto noise = ts::noise(frames, 777);
    for (std::size_t i = 0; i < iq.size(); ++i) {
        iq[i] = static_cast<std::int16_t>(iq[i] / 2 + noise[i] / 8);
    }
    return iq;
}

std::string writeWavInput(const TempDir& dir, std::size_t frames) {
    ts::WavSpec spec;
    spec.samples = testSignal(frames);
    const std::string path = dir.file("probe.wav");
    ts::writeFile(path, ts::buildWav(spec));
    return path;
}

std::string writeComplex16sInput(const TempDir& dir, std::size_t frames) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t v : testSignal(frames)) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v / 256)));
    }
    const std::string path = dir.file("probe.complex16s");
    ts::writeFile(path, bytes);
    return path;
}

// A recording with one tone at +6 kHz, named as SDRconnect names it: centre 99.9 MHz.
std::string writeToneAt99_9MHz(const TempDir& dir, std::uint32_t rate = 48000) {
    ts::WavSpec spec;
    spec.samplerate = rate;
    spec.samples = ts::complexTone(100000, 6000.0, rate, 0.3);
    const std::string path = dir.file("SDRconnect_IQ_20250520_113333_99900000HZ.wav");
    ts::writeFile(path, ts::buildWav(spec));
    return path;
}

// As writeToneAt99_9MHz, but over weak noise and only from 1.0 s to 1.5 s and from 1.9 s to
// 2.2 s of its 2.5 s: two transmissions for a squelch to find.
std::string writeBurstAt99_9MHz(const TempDir& dir) {
    constexpr std::size_t kFrames = 120000;
    ts::WavSpec spec;
    spec.samples = ts::noise(kFrames, 4242);
    const auto tone = ts::complexTone(kFrames, 6000.0, 48000.0, 0.3);
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        const std::size_t frame = i / 2;
        const bool isOn = (frame >= 48000 && frame < 72000) || (frame >= 91200 && frame < 105600);
        spec.samples[i] = static_cast<std::int16_t>(spec.samples[i] / 256 + (isOn ? tone[i] : 0));
    }
    const std::string path = dir.file("SDRconnect_IQ_20250520_113333_99900000HZ.wav");
    ts::writeFile(path, ts::buildWav(spec));
    return path;
}

// Clicks the waterfall at `offsetHz` from the band's centre, once its picture is there.
bool clickWaterfallAt(TQuarnelForm& form, double offsetHz, Qt::KeyboardModifiers modifiers = {}) {
    quarnel::ui::WaterfallPanel* panel = form.waterfallPanel();
    if (!QTest::qWaitFor([panel] { return panel->hasPicture(); }, 20000)) {
        return false;
    }
    panel->resize(1200, 800);
    const auto& plot = panel->plotArea();
    const QPointF at = panel->widgetPointOf(QPointF(plot.xForFrequency(offsetHz), plot.top + 50));
    QTest::mouseClick(panel, Qt::LeftButton, modifiers, at.toPoint());
    return true;
}

// AM, the burst recording opened and its station Ctrl-clicked into the channel table, where the
// 1 kHz raster makes it 99.906 MHz (kBurstChannel for the command line). False when the picture
// never came or the click listed no channel.
constexpr const char* kBurstChannel = "99.906M:am:10k";
bool listBurstChannel(Window& w, const std::string& input) {
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM
    w.dialogs->input = InputChoice{input, 1};
    w.button("ButtonOeffnen")->click();
    return clickWaterfallAt(w.form, 6000.0, Qt::ControlModifier) &&
           w.get<quarnel::ui::ChannelTable>("TabelleKanaele")->fileText() ==
               std::string(kBurstChannel) + "\n";
}

// Records the addresses QDesktopServices is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// Two senders in 250 kS/s cu8 at 433.92 MHz (the name says rate and centre): OOK bursts 60 kHz
// below the centre, narrow FM 30 kHz above it.
std::string writeTwoSenders(const TempDir& dir, double seconds, const char* name) {
    ts::Scene scene;
    scene.rateHz = 250000.0;
    scene.seconds = seconds;
    scene.noiseDb = -30.0;
    ts::SceneEmission ook;
    ook.kind = ts::SceneKind::OnOff;
    ook.offsetHz = -60000.0;
    ook.snrDb = 25.0;
    ook.startSeconds = 0.2;
    ook.burstSeconds = 0.1;
    ook.periodSeconds = 0.5;
    ts::SceneEmission fm;
    fm.kind = ts::SceneKind::NarrowFm;
    fm.offsetHz = 30000.0;
    fm.snrDb = 25.0;
    fm.channelHz = 12500.0;
    scene.emissions = {ook, fm};
    const std::vector<float> iq = ts::renderScene(scene, 5);
    std::vector<std::uint8_t> bytes(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        bytes[k] =
            static_cast<std::uint8_t>(std::lround(std::clamp(127.5 + iq[k] * 127.0, 0.0, 255.0)));
    }
    const std::string path = dir.file(name);
    ts::writeFile(path, bytes);
    return path;
}

int runCli(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral(QUARNEL_CLI_PATH), arguments);
}

constexpr std::size_t kBlockFrames = 31700;

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpState();
    void enablingRules();
    void empfangGroup();
    void gainLimits();
    void amCoefficientLimits();
    void complex16sBoxChoosesOpenDialogFilter();
    void runThroughWindowMatchesCommandLine();
    void stopInTheMiddleOfARun();
    void closingDuringARunStopsAndClosesAfterwards();
    void labelsAfterARunAndRemainingTime();
    void windowRendersWithoutClipping();
    void realDialogsKeepFiltersAndAskBeforeReplacing();
    void savedNameKeepsItsExtensionWithADot();
    void formatIsFixedForTheWholeRun();
    void modeTypedIntoTheBoxIsRefused();
    void labelsShowOnlyTheNewInput();
    void qtDialogsSpeakGerman();
    void openLookClickAndStart();
    void recordingCentreAndFrequencyChannel();
    void progressBarAndResultLine();
    void filterCutoffBesideTheBox();
    void recordingFromTheCommandLine();
    void channelListConvertsEveryChannelIntoAFolder();
    void channelListSquelchAndSplit();
    void channelListSquelchLevelAndMute();
    void channelTableEditedSavedAndLoaded();
    void findChannelsFillsTheTableAsTheCommandLineLists();
    void findChannelsRefusesWhereTheCommandLineDoes();
    void listeningGivesTheConversionsSamples();
    void windowGrowsAndDisablesWhatDoesNotAct();
};

void MainWindowTest::startUpState() {
    Window w;
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Quarnel"));
    // Room for everything the layout holds: every caption at its size, and the tables.
    QVERIFY(w.form.width() >= w.form.minimumSizeHint().width());
    QVERIFY(w.form.height() >= w.form.minimumSizeHint().height());
    QVERIFY(w.form.width() >= 900 && w.form.height() >= 500);
    QVERIFY(!w.form.windowIcon().isNull());
    if (QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        QCOMPARE(w.form.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(w.form.font().pixelSize(), 11);
        QCOMPARE(w.label("Label1")->font().pixelSize(), 16);
    }

    // Every control: where it is (it may only grow to fit its text), its text and state.
    struct Control {
        const char* name;
        QRect designed;
        QString text;
        bool isVisible;
        bool isEnabled;
    };
    const Control controls[] = {
        {"Label1", {49, 3, 43, 19}, "Ready", true, true},
        {"ButtonIQConversion", {5, 28, 114, 24}, "Start IQ-Conversion", true, true},
        {"ButtonStop", {125, 28, 69, 24}, "Stop", true, false},
        {"LabelMode", {33, 52, 26, 13}, "Mode", true, true},
        {"ComboBoxWaveDemod", {5, 65, 80, 21}, "Real", true, true},
        {"LabelWavetyp", {94, 60, 44, 13}, "Wavetyp", true, true},
        {"LabelSamplerate", {98, 79, 54, 13}, "Samplerate", true, true},
        {"LabelWaveLength", {98, 96, 61, 13}, "WaveLength", true, true},
        {"LabelDauer", {98, 115, 29, 13}, "Dauer", true, true},
        {"LabelChunk", {180, 115, 30, 13}, "Chunk", false, true},
        {"LabelZeit", {8, 92, 84, 13}, "Bearbeitungszeit:", true, true},
        {"Label3", {8, 111, 29, 13}, "Dauer", true, true},
        {"CheckBoxComplex16s", {216, 51, 73, 17}, "Complex16s", true, true},
        {"LabelSamplerateCpx16s", {224, 74, 54, 13}, "Samplerate", true, true},
        {"EditSamplerateCpx16s", {216, 93, 73, 21}, "48000", true, true},
        {"GroupBoxConfigDemod", {5, 134, 208, 115}, "Einstellungen bei Demodulation", true, true},
        {"CheckBoxAMHPF", {10, 16, 68, 17}, "AM-HP Ein", true, true},
        {"NumEditAMDCAlpha", {84, 16, 41, 21}, "0,9990", true, false},
        {"LabelAMDCAlpha", {131, 17, 41, 13}, "DCAlpha", true, true},
        {"ComboBoxFirFilter", {10, 39, 65, 21}, "ohne", true, false},
        {"LabelFirFilter", {81, 43, 121, 13}, "FirFilter bei Demodulation", true, true},
        {"ComboBoxDecimation", {11, 62, 64, 21}, "1", true, false},
        {"LabelDecimation", {81, 62, 114, 13}, "Decimation bei Filterung", true, true},
        {"NumEditAmplifier", {12, 85, 63, 21}, "1", true, true},
        {"LabelAmplifier", {81, 85, 120, 13}, "Ausgangsverstärkung", true, true},
        // Beside the design's controls: opening an input, progress, result, filter cut-off.
        {"ButtonOeffnen", {200, 28, 69, 24}, "Öffnen...", true, true},
        {"ProgressBarRun", {58, 112, 36, 11}, "", false, true},
        {"LabelFirGrenze", {216, 177, 86, 13}, "", true, true},
    };
    for (const Control& control : controls) {
        const QByteArray context = QByteArray("control ") + control.name;
        auto* widget = w.get<QWidget>(control.name);
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            text = combo->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
        }
        QVERIFY2(text == control.text, context);
        QVERIFY2(widget->pos() == control.designed.topLeft(), context);
        QVERIFY2(widget->width() >= control.designed.width(), context);
        QVERIFY2(widget->height() >= control.designed.height(), context);
        QVERIFY2(widget->isVisibleTo(&w.form) == control.isVisible, context);
        QVERIFY2(widget->isEnabled() == control.isEnabled, context);
    }
    const QStringList modes{"Real", "Real inv.", "FM", "AM", "USB", "LSB"};
    for (int i = 0; i < modes.size(); ++i) {
        QCOMPARE(w.combo("ComboBoxWaveDemod")->itemText(i), modes[i]);
    }
    QCOMPARE(w.combo("ComboBoxFirFilter")->itemText(5), QStringLiteral("14400 Hz"));
    QCOMPARE(w.combo("ComboBoxDecimation")->itemText(3), QStringLiteral("6"));
    QCOMPARE(w.form.findChild<QWidget*>("CheckBoxAMHPF")->parentWidget()->objectName(),
             QStringLiteral("GroupBoxConfigDemod"));

    // Hints only where the window has them.
    QCOMPARE(w.combo("ComboBoxWaveDemod")->toolTip(),
             QStringLiteral("Mode:  IQ nach Real Wandlung oder Demodulation\n"
                            "die Demodulation erfolgt wahlweise mit Filterung und "
                            "Sampleratereduktion\n"));
    QCOMPARE(w.label("LabelAmplifier")->toolTip(),
             QStringLiteral("Versärkung des Signals im Ausgangs-Wavefiles"));
    QVERIFY(w.get<QLineEdit>("EditSamplerateCpx16s")->toolTip().endsWith(u"angepasst "));
    for (const char* withoutHint : {"Label1", "LabelWavetyp", "Label3", "LabelAMDCAlpha"}) {
        QVERIFY2(w.label(withoutHint)->toolTip().isEmpty(), withoutHint);
    }
    QVERIFY(w.get<QWidget>("NumEditAmplifier")->toolTip().isEmpty());

    // Keyboard order: the window's tab order, the group box's controls in their own order.
    const QStringList tabOrder{"ButtonStop",          "ButtonIQConversion", "ComboBoxWaveDemod",
                               "CheckBoxAMHPF",       "NumEditAMDCAlpha",   "ComboBoxDecimation",
                               "ComboBoxFirFilter",   "NumEditAmplifier",   "CheckBoxComplex16s",
                               "EditSamplerateCpx16s"};
    QStringList chain;
    QWidget* next = w.get<QWidget>("ButtonStop");
    for (int i = 0; i < 200 && chain.size() < tabOrder.size();
         ++i, next = next->nextInFocusChain()) {
        if (tabOrder.contains(next->objectName()) && !chain.contains(next->objectName())) {
            chain << next->objectName();
        }
    }
    QCOMPARE(chain, tabOrder);

    const auto& state = w.form.state();
    QCOMPARE(int(state.settings.outputMode), 0);
    QCOMPARE(int(state.settings.lowpassFilter), 0);
    QCOMPARE(int(state.settings.decimation), 1);
    QCOMPARE(state.settings.hasAmHighPass, false);
    QCOMPARE(state.isSigned8Input, false);
    QCOMPARE(state.settings.amHighPassAlpha, 0.999);
    QCOMPARE(state.settings.outputGain, 1.0);
    QCOMPARE(state.headerlessRateText, std::string("48000"));
    QCOMPARE(state.dialogs.openDialogFilterIndex, 1);
    QCOMPARE(state.stopRequested, false);
    QCOMPARE(w.numEdit("NumEditAMDCAlpha")->maxLength(), 6);
}

// "Empfang": enabled in the demodulating modes outside a run; checked, its fields make the
// tuning settings; unchecked, the settings are the untuned ones.
void MainWindowTest::empfangGroup() {
    Window w;
    auto* group = w.get<QGroupBox>("GroupBoxEmpfang");
    QComboBox* mode = w.combo("ComboBoxWaveDemod");
    const auto& tuning = w.form.state().settings.tuning;
    QVERIFY(!group->isEnabled());
    mode->setCurrentIndex(2);
    QVERIFY(group->isEnabled());
    QCOMPARE(w.numEdit("NumEditBandbreite")->Wert(), 200.0);
    QVERIFY(!tuning.isActive());

    group->setChecked(true);
    QVERIFY(tuning.isActive());
    QCOMPARE(tuning.offsetHz.value_or(-1.0), 0.0);
    QCOMPARE(tuning.bandwidthHz.value_or(-1.0), 200000.0);
    QCOMPARE(tuning.audioRateHz.value_or(-1.0), 48000.0);
    w.typeInto(w.numEdit("NumEditKanal"), "250");
    QTest::keyClick(w.numEdit("NumEditKanal"), '-'); // the field's minus turns the sign
    QCOMPARE(tuning.offsetHz.value_or(0.0), -250000.0);
    QVERIFY(!tuning.frequencyHz);

    // A frequency takes the centre from its own field; 0 there means unknown.
    QVERIFY(!w.numEdit("NumEditMitte")->isEnabled());
    w.combo("ComboBoxKanal")->setCurrentIndex(1);
    QVERIFY(w.numEdit("NumEditMitte")->isEnabled());
    QVERIFY(!tuning.centreFrequencyHz);
    w.typeInto(w.numEdit("NumEditKanal"), "100100");
    w.typeInto(w.numEdit("NumEditMitte"), "99900");
    QCOMPARE(tuning.frequencyHz.value_or(0.0), 100.1e6);
    QCOMPARE(tuning.centreFrequencyHz.value_or(0.0), 99.9e6);
    QVERIFY(!tuning.offsetHz);

    w.combo("ComboBoxDeemphase")->setCurrentIndex(2);
    QVERIFY(tuning.deemphasis == quarnel::conversion::Deemphasis::Us75);
    mode->setCurrentIndex(3);
    QCOMPARE(tuning.bandwidthHz.value_or(0.0), 10000.0);
    w.checkBox("CheckBoxAGC")->click();
    QVERIFY(tuning.hasAgc);

    w.form.setRunning(true);
    QVERIFY(!group->isEnabled());
    w.form.setRunning(false);
    QVERIFY(group->isEnabled());
    mode->setCurrentIndex(0);
    QVERIFY(!group->isEnabled());
    group->setChecked(false);
    QVERIFY(!tuning.isActive());
}

void MainWindowTest::enablingRules() {
    Window w;
    QComboBox* mode = w.combo("ComboBoxWaveDemod");
    QComboBox* filter = w.combo("ComboBoxFirFilter");
    QComboBox* decimation = w.combo("ComboBoxDecimation");
    const auto& state = w.form.state();

    // One script, each step checked against the enabled states and the fields it feeds.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool isFilterEnabled;
        bool isDecimationEnabled;
        int mode;
        int filterIndex;
        int factor;
    };
    const Step steps[] = {
        {"AM", [&] { mode->setCurrentIndex(3); }, true, false, 3, 0, 1},
        {"1600 Hz", [&] { filter->setCurrentIndex(2); }, true, true, 3, 2, 1},
        {"decimation 4", [&] { decimation->setCurrentIndex(2); }, true, true, 3, 2, 4},
        {"ohne keeps the factor", [&] { filter->setCurrentIndex(0); }, true, false, 3, 0, 4},
        {"USB", [&] { mode->setCurrentIndex(4); }, true, false, 4, 0, 4},
        {"3200 Hz", [&] { filter->setCurrentIndex(3); }, true, true, 4, 3, 4},
        {"Real inv.", [&] { mode->setCurrentIndex(1); }, false, false, 1, 3, 4},
        {"LSB", [&] { mode->setCurrentIndex(5); }, true, true, 5, 3, 4},
        {"x typed into the mode", [&] { w.typeInto("ComboBoxWaveDemod", "x"); }, false, false, 255,
         3, 4},
        {"FM from the list", [&] { mode->setCurrentIndex(2); }, true, true, 2, 3, 4},
        {"x typed into the filter", [&] { w.typeInto("ComboBoxFirFilter", "x"); }, true, false, 2,
         -1, 4},
        {"800 Hz", [&] { filter->setCurrentIndex(1); }, true, true, 2, 1, 4},
        {"x typed into the decimation", [&] { w.typeInto("ComboBoxDecimation", "x"); }, true, true,
         2, 1, 4},
        {"6 typed into the decimation", [&] { w.typeInto("ComboBoxDecimation", "6"); }, true, true,
         2, 1, 6},
        {"Real keeps filter and factor", [&] { mode->setCurrentIndex(0); }, false, false, 0, 1, 6},
    };
    for (const Step& step : steps) {
        step.act();
        QVERIFY2(filter->isEnabled() == step.isFilterEnabled, step.what);
        QVERIFY2(decimation->isEnabled() == step.isDecimationEnabled, step.what);
        QVERIFY2(int(state.settings.outputMode) == step.mode, step.what);
        QVERIFY2(int(state.settings.lowpassFilter) == step.filterIndex, step.what);
        QVERIFY2(int(state.settings.decimation) == step.factor, step.what);
    }
    QCOMPARE(mode->currentText(), QStringLiteral("Real"));
    QCOMPARE(filter->currentText(), QStringLiteral("800 Hz")); // disabled, selection kept
}

void MainWindowTest::gainLimits() {
    struct Case {
        const char* typed;
        const char* shown;
        double gain;
    };
    const Case cases[] = {
        {"0", "1", 1.0},
        {"", "1", 1.0},
        {"5000", "1000", 1000.0},
        {"12,5", "12,5", 12.5},
        {"1000", "1000", 1000.0},
        {"999,9", "999,9", 999.9},
        // "0" becomes "1" at once with the caret in front, so ",5" goes before the 1: ",1"
        // is below the limit again, and the 5 lands in front of the new "1".
        {"0,5", "51", 51.0},
    };
    for (const Case& c : cases) {
        Window w;
        TNumEdit* gain = w.numEdit("NumEditAmplifier");
        w.typeInto(gain, QString::fromLatin1(c.typed));
        QVERIFY2(gain->text() == QLatin1String(c.shown), c.typed);
        QVERIFY2(gain->Wert() == c.gain, c.typed);
        QVERIFY2(w.form.state().settings.outputGain == c.gain, c.typed);
    }

    // An emptied field shows "1" with the caret before it, so the next digit lands in front.
    Window w;
    TNumEdit* gain = w.numEdit("NumEditAmplifier");
    w.typeInto(gain, QString());
    QCOMPARE(gain->cursorPosition(), 0);
    QTest::keyClicks(gain, "5");
    QCOMPARE(gain->text(), QStringLiteral("51"));
    QCOMPARE(w.form.state().settings.outputGain, 51.0);
}

void MainWindowTest::amCoefficientLimits() {
    Window w;
    TNumEdit* alpha = w.numEdit("NumEditAMDCAlpha");
    alpha->setValue(1.5);
    QCOMPARE(alpha->text(), QStringLiteral("1,0000"));
    QCOMPARE(w.form.state().settings.amHighPassAlpha, 1.0);
    alpha->setValue(0.5);
    QCOMPARE(alpha->text(), QStringLiteral("0,9000"));
    QCOMPARE(w.form.state().settings.amHighPassAlpha, 0.9);
    alpha->setValue(0.95);
    QCOMPARE(w.form.state().settings.amHighPassAlpha, 0.95);
}

void MainWindowTest::complex16sBoxChoosesOpenDialogFilter() {
    Window w;
    QCheckBox* box = w.checkBox("CheckBoxComplex16s");
    box->click();
    QVERIFY(w.form.state().isSigned8Input);
    w.start(); // the open dialog is cancelled
    box->click();
    QVERIFY(!w.form.state().isSigned8Input);
    w.start();
    QCOMPARE(w.dialogs->openFilterIndices, (std::vector<int>{4, 1}));
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Cancelled));
    QVERIFY(w.button("ButtonIQConversion")->isEnabled());
    QVERIFY(!w.button("ButtonStop")->isEnabled());
    QVERIFY(box->isEnabled());
}

void MainWindowTest::runThroughWindowMatchesCommandLine() {
    const RunCase cases[] = {
        {"Real", [](Window&) {}, {"--mode", "real"}},
        {"AM with high-pass, 3200 Hz, decimation 4, gain 12,5",
         [](Window& w) {
             w.combo("ComboBoxWaveDemod")->setCurrentIndex(3);
             w.checkBox("CheckBoxAMHPF")->click();
             w.combo("ComboBoxFirFilter")->setCurrentIndex(3);
             w.combo("ComboBoxDecimation")->setCurrentIndex(2);
             w.typeInto(w.numEdit("NumEditAmplifier"), "12,5");
         },
         {"--mode", "am", "--am-hp", "--filter", "3200", "--decimation", "4", "--gain", "12.5"}},
        {"USB, 800 Hz, decimation 6, gain 3, bare samples",
         [](Window& w) {
             w.combo("ComboBoxWaveDemod")->setCurrentIndex(4);
             w.combo("ComboBoxFirFilter")->setCurrentIndex(1);
             w.combo("ComboBoxDecimation")->setCurrentIndex(3);
             w.typeInto(w.numEdit("NumEditAmplifier"), "3");
         },
         {"--mode", "usb", "--filter", "800", "--decimation", "6", "--gain", "3", "--format",
          "bin"},
         false,
         2},
        {"complex16s, FM, typed rate 96000",
         [](Window& w) {
             w.checkBox("CheckBoxComplex16s")->click();
             QLineEdit* rate = w.get<QLineEdit>("EditSamplerateCpx16s");
             rate->selectAll();
             QTest::keyClicks(rate, "96000");
             w.combo("ComboBoxWaveDemod")->setCurrentIndex(2);
         },
         {"--mode", "fm", "--input-kind", "complex16s", "--rate", "96000"},
         true},
        {"USB tuned to +2 kHz, bandwidth 2,4 kHz, audio 22050 Hz, AGC",
         [](Window& w) {
             w.combo("ComboBoxWaveDemod")->setCurrentIndex(4);
             w.get<QGroupBox>("GroupBoxEmpfang")->setChecked(true);
             w.typeInto(w.numEdit("NumEditKanal"), "2");
             w.typeInto(w.numEdit("NumEditBandbreite"), "2,4");
             w.typeInto(w.numEdit("NumEditAudiorate"), "22050");
             w.checkBox("CheckBoxAGC")->click();
         },
         {"--mode", "usb", "--offset", "2k", "--bandwidth", "2.4k", "--audio-rate", "22050",
          "--agc"}},
    };
    for (const RunCase& c : cases) {
        TempDir dir;
        const std::size_t frames = 2 * kBlockFrames + 1234; // two full blocks and a rest
        const std::string input =
            c.isSigned8 ? writeComplex16sInput(dir, frames) : writeWavInput(dir, frames);
        const std::string fromWindow = dir.file("window.out");
        const std::string fromCli = dir.file("cli.out");

        Window w;
        c.apply(w);
        w.dialogs->input = InputChoice{input, c.isSigned8 ? 4 : 1};
        w.dialogs->output = OutputChoice{fromWindow, c.saveFilterIndex};
        w.start();
        QVERIFY2(w.form.lastRunOutcome() == RunOutcome::Completed, c.name);
        QVERIFY2(w.dialogs->messages.isEmpty(), qPrintable(w.dialogs->messages.join('\n')));
        QVERIFY2(!w.dialogs->proposals.empty() && w.dialogs->proposals.back().isProposed, c.name);

        QStringList arguments{QString::fromStdString(input), "-o", QString::fromStdString(fromCli),
                              "-q"};
        arguments << c.cliArguments;
        QVERIFY2(runCli(arguments) == 0, c.name);
        const auto windowBytes = ts::readFile(fromWindow);
        QVERIFY2(windowBytes.size() > 1000, c.name);
        QVERIFY2(windowBytes == ts::readFile(fromCli), c.name);
    }
}

void MainWindowTest::stopInTheMiddleOfARun() {
    TempDir dir;
    const std::size_t restFrames = 1000;
    const std::string input = writeWavInput(dir, 3 * kBlockFrames + restFrames);
    Window w;
    w.dialogs->input = InputChoice{input, 1};
    w.dialogs->output = OutputChoice{dir.file("stopped.wav"), 1};

    // At the first pass through the event loop: the window is working; then Stop is pressed.
    bool wasChecked = false;
    w.duringRun([&] {
        wasChecked = true;
        QCOMPARE(w.label("Label1")->text(), QStringLiteral("Working..."));
        QCOMPARE(w.label("Label1")->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(w.label("LabelZeit")->isVisible());
        QVERIFY(w.label("Label3")->isVisible());
        QVERIFY(!w.button("ButtonIQConversion")->isEnabled());
        QVERIFY(!w.checkBox("CheckBoxComplex16s")->isEnabled());
        QVERIFY(w.button("ButtonStop")->isEnabled());
        QTest::mouseClick(w.button("ButtonStop"), Qt::LeftButton);
    });
    w.start();
    QVERIFY(wasChecked);
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Stopped));

    // The block in progress and the rest block were written, with a header that says so.
    const auto stopped = ts::readFile(dir.file("stopped.wav"));
    const std::size_t sampleBytes = 4 * (kBlockFrames + restFrames); // "Real": 2 per frame
    QCOMPARE(stopped.size(), 44 + sampleBytes);
    QCOMPARE(ts::getLe(stopped, 40, 4), std::uint32_t(sampleBytes));
    QCOMPARE(ts::getLe(stopped, 4, 4), std::uint32_t(36 + sampleBytes));

    // They are the start of what the whole run gives: the rest was read where the stop left.
    QCOMPARE(runCli({QString::fromStdString(input), "-o",
                     QString::fromStdString(dir.file("whole.wav")), "-q"}),
             0);
    const auto whole = ts::readFile(dir.file("whole.wav"));
    QCOMPARE(whole.size(), 44 + 4 * (3 * kBlockFrames + restFrames));
    QVERIFY(std::equal(stopped.begin() + 44, stopped.end(), whole.begin() + 44));
}

void MainWindowTest::closingDuringARunStopsAndClosesAfterwards() {
    TempDir dir;
    const std::size_t restFrames = 500;
    const std::string input = writeWavInput(dir, 3 * kBlockFrames + restFrames);
    Window w;
    w.dialogs->input = InputChoice{input, 1};
    w.dialogs->output = OutputChoice{dir.file("closed.wav"), 1};
    bool wasOpenAfterClose = false;
    w.duringRun([&] {
        w.form.close();
        wasOpenAfterClose = w.form.isVisible(); // the run still holds the window
    });
    w.start();
    QVERIFY(wasOpenAfterClose);
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Stopped));
    QVERIFY(!w.form.isVisible());
    const auto closed = ts::readFile(dir.file("closed.wav"));
    const std::size_t sampleBytes = 4 * (kBlockFrames + restFrames);
    QCOMPARE(closed.size(), 44 + sampleBytes);
    QCOMPARE(ts::getLe(closed, 40, 4), std::uint32_t(sampleBytes));

    // Without a run the window closes at once.
    Window idle;
    QVERIFY(idle.form.close());
    QVERIFY(!idle.form.isVisible());
}

void MainWindowTest::labelsAfterARunAndRemainingTime() {
    TempDir dir;
    Window w;
    w.dialogs->input = InputChoice{writeWavInput(dir, 5000), 1};
    w.dialogs->output = OutputChoice{dir.file("out.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QCOMPARE(w.label("Label1")->text(), QStringLiteral("Ready"));
    QCOMPARE(w.label("Label1")->palette().color(QPalette::WindowText),
             w.form.palette().color(QPalette::WindowText));
    QVERIFY(!w.label("LabelZeit")->isVisible());
    QVERIFY(!w.label("Label3")->isVisible());
    QVERIFY(w.label("Label3")->text().contains(u':')); // the run showed a remaining time
    QVERIFY(w.button("ButtonIQConversion")->isEnabled());
    QVERIFY(!w.button("ButtonStop")->isEnabled());
    QVERIFY(w.checkBox("CheckBoxComplex16s")->isEnabled());
    QCOMPARE(w.label("LabelSamplerate")->text(), QStringLiteral("Samplerate: 48000 Hz"));
    QCOMPARE(w.label("LabelWaveLength")->text(), QStringLiteral("5000 Samples"));
    QVERIFY(!w.label("LabelChunk")->isVisible());

    // Hours go on past a day.
    w.form.showRemaining(30, 5, 7);
    QCOMPARE(w.label("Label3")->text(), QStringLiteral("30:05:07"));
    QVERIFY(w.label("Label3")->width() >=
            w.label("Label3")->fontMetrics().horizontalAdvance(QStringLiteral("30:05:07")));

    // A refused input is reported through the message box and leaves the window idle.
    ts::writeFile(dir.file("bad.wav"), {'R', 'I', 'F', 'X', 0, 0, 0, 0});
    w.dialogs->input = InputChoice{dir.file("bad.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Refused));
    QCOMPARE(w.dialogs->messages.size(), 1);
    QVERIFY(w.button("ButtonIQConversion")->isEnabled());
    QVERIFY(!w.button("ButtonStop")->isEnabled());
}

void MainWindowTest::windowRendersWithoutClipping() {
    Window w;
    const QString picture = QStringLiteral(QUARNEL_BUILD_DIR "/quarnel_window.png");
    QVERIFY(w.form.grab().save(picture));

    // Every text fits its control, and every control lies within its parent.
    for (QWidget* widget : w.form.findChildren<QWidget*>()) {
        const QByteArray name = widget->objectName().toLatin1();
        if (name.isEmpty() || !widget->isVisibleTo(&w.form)) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
            QVERIFY2(label->fontMetrics().height() <= label->height(), name);
        }
        if (qobject_cast<QCheckBox*>(widget) != nullptr) {
            QVERIFY2(widget->sizeHint().width() <= widget->width(), name);
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                // QLineEdit keeps 2 pixels free on either side of its text.
                QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 4 <=
                             combo->lineEdit()->width(),
                         name);
            }
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                     name);
        }
        QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()), name);
    }
}

// Qt's own dialogs, answered from a timer inside their event loop.
void MainWindowTest::realDialogsKeepFiltersAndAskBeforeReplacing() {
    TempDir dir;
    const std::string input = dir.file("probe.bin");
    ts::writeFile(input, {1, 2, 3, 4});
    const std::string existing = dir.file("old.wav");
    ts::writeFile(existing, {5, 6});
    quarnel::ui::QtFileDialogs dialogs(nullptr);
    const auto activeDialog = [] {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    };

    QStringList openFilters;
    QString openStartFilter;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = activeDialog();
        QVERIFY(dialog != nullptr);
        openFilters = dialog->nameFilters();
        openStartFilter = dialog->selectedNameFilter();
        dialog->selectNameFilter(QStringLiteral("Binärdatei (*.bin)"));
        dialog->selectFile(QString::fromStdString(input));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto chosenInput = dialogs.open(4, "");
    // The four entries as always, in their places; every recording kind in a fifth.
    QCOMPARE(openFilters.size(), 5);
    QCOMPARE(openFilters.mid(0, 4), (QStringList{"Wavedatei (*.wav)", "Binärdatei (*.bin)",
                                                 "Alle Dateien (*)", "Complex16s (*.complex16s)"}));
    QVERIFY(openFilters.at(4).startsWith(QStringLiteral("I/Q-Aufnahmen (alle Formate) (*.wav ")));
    QCOMPARE(openStartFilter, QStringLiteral("Complex16s (*.complex16s)"));
    QVERIFY(chosenInput.has_value());
    QCOMPARE(chosenInput->path, input);
    QCOMPARE(chosenInput->filterIndex, 2);

    // The proposal's name, entry and extension; the dialog opens beside the input.
    QString saveSuffix;
    QString saveStartFilter;
    QString saveFolder;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = activeDialog();
        QVERIFY(dialog != nullptr);
        saveSuffix = dialog->defaultSuffix();
        saveStartFilter = dialog->selectedNameFilter();
        saveFolder = dialog->directory().absolutePath();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto chosenOutput = dialogs.save(OutputProposal{"probe_Real", 2, "*.bin", true});
    QCOMPARE(saveSuffix, QStringLiteral("bin"));
    QCOMPARE(saveStartFilter, QStringLiteral("Binärdatei (*.bin)"));
    QCOMPARE(saveFolder, QString::fromStdString(dir.path().string()));
    QVERIFY(chosenOutput.has_value());
    QCOMPARE(chosenOutput->path, dir.file("probe_Real.bin"));
    QCOMPARE(chosenOutput->filterIndex, 2);

    // An existing file is only replaced after a yes; a no keeps the dialog open.
    bool wasAsked = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = activeDialog();
        QVERIFY(dialog != nullptr);
        QTimer::singleShot(0, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(question != nullptr);
            wasAsked = true;
            question->button(QMessageBox::No)->click();
        });
        QMetaObject::invokeMethod(
            dialog, "accept"); // returns after the question, with the dialog still open
        QVERIFY(dialog->isVisible());
        dialog->reject();
    });
    QVERIFY(!dialogs.save(OutputProposal{existing, 1, "*.wav", true}).has_value());
    QVERIFY(wasAsked);
    QCOMPARE(ts::readFile(existing), (std::vector<std::uint8_t>{5, 6}));
}

// A proposed or typed name with a dot ("_99.9MHz", "433.92M_250k_Demod-AM") still gets the
// default extension; a name ending in a known extension keeps it.
void MainWindowTest::savedNameKeepsItsExtensionWithADot() {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string()) + u'/';
    quarnel::ui::QtFileDialogs dialogs(nullptr);
    struct Case {
        const char* proposed;
        const char* typed; // empty: the proposal is accepted as shown
        const char* extension;
        const char* written;
    };
    const Case cases[] = {
        {"rec_99.9MHz_FM", "", "*.wav", "rec_99.9MHz_FM.wav"},
        {"rec_433.92M_250k_Demod-AM", "", "*.wav", "rec_433.92M_250k_Demod-AM.wav"},
        {"probe_Real", "", "*.wav", "probe_Real.wav"},
        {"probe_Real", "mein.test", "*.wav", "mein.test.wav"},
        {"probe_Real", "mein.BIN", "*.wav", "mein.BIN"},
        {"rec_99.9MHz", "", "*.bin", "rec_99.9MHz.bin"},
        {"rec_99.9MHz", "", "", "rec_99.9MHz"},
    };
    for (const Case& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            if (*c.typed != 0) {
                dialog->selectFile(folder + QString::fromLatin1(c.typed));
            }
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const auto chosen = dialogs.save(OutputProposal{
            (folder + QString::fromLatin1(c.proposed)).toStdString(), 1, c.extension, true});
        QVERIFY2(chosen.has_value(), c.proposed);
        QCOMPARE(QString::fromStdString(chosen->path), folder + QString::fromLatin1(c.written));
    }

    // The name with its extension is the one Qt asks about before replacing it.
    ts::writeFile(dir.file("rec_99.9MHz_FM.wav"), {5, 6});
    bool wasAsked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        QTimer::singleShot(0, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(question != nullptr);
            wasAsked = true;
            question->button(QMessageBox::No)->click();
        });
        QMetaObject::invokeMethod(dialog, "accept");
        dialog->reject();
    });
    QVERIFY(!dialogs.save(OutputProposal{dir.file("rec_99.9MHz_FM"), 1, "*.wav", true}));
    QVERIFY(wasAsked);
    QCOMPARE(ts::readFile(dir.file("rec_99.9MHz_FM.wav")), (std::vector<std::uint8_t>{5, 6}));

    // Typed after the dialog saw it: asked here, and a "no" opens the dialog again.
    ts::writeFile(dir.file("mein.test.wav"), {7});
    int questions = 0;
    int dialogsShown = 0;
    std::function<void()> answer = [&] {
        auto* modal = QApplication::activeModalWidget();
        if (auto* question = qobject_cast<QMessageBox*>(modal)) {
            ++questions;
            question->button(QMessageBox::No)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (++dialogsShown == 1) {
                dialog->selectFile(folder + QStringLiteral("mein.test"));
                QTimer::singleShot(0, answer);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
            return;
        }
        QTimer::singleShot(0, answer);
    };
    QTimer::singleShot(0, answer);
    QVERIFY(!dialogs.save(OutputProposal{dir.file("probe_Real"), 1, "*.wav", true}));
    QCOMPARE(questions, 1);
    QCOMPARE(dialogsShown, 2);
    QCOMPARE(ts::readFile(dir.file("mein.test.wav")), (std::vector<std::uint8_t>{7}));
}

// Mode, filter and decimation are locked while a run goes on, gain and AM high-pass are not;
// a format changed anyway (by a program) does not reach the run's file.
void MainWindowTest::formatIsFixedForTheWholeRun() {
    TempDir dir;
    const std::string input = writeWavInput(dir, 3 * kBlockFrames + 500);
    Window w;
    QComboBox* mode = w.combo("ComboBoxWaveDemod");
    QComboBox* filter = w.combo("ComboBoxFirFilter");
    QComboBox* decimation = w.combo("ComboBoxDecimation");
    mode->setCurrentIndex(4);       // USB
    filter->setCurrentIndex(3);     // 3200 Hz
    decimation->setCurrentIndex(0); // 1
    w.dialogs->input = InputChoice{input, 1};
    w.dialogs->output = OutputChoice{dir.file("usb.wav"), 1};
    bool wasChecked = false;
    w.duringRun([&] {
        wasChecked = true;
        QVERIFY(!mode->isEnabled());
        QVERIFY(!filter->isEnabled());
        QVERIFY(!decimation->isEnabled());
        QVERIFY(w.numEdit("NumEditAmplifier")->isEnabled());
        QVERIFY(w.checkBox("CheckBoxAMHPF")->isEnabled());
        mode->setCurrentIndex(3);       // AM
        decimation->setCurrentIndex(3); // 6
    });
    w.start();
    QVERIFY(wasChecked);
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY(mode->isEnabled());
    QVERIFY(filter->isEnabled());
    QVERIFY(decimation->isEnabled());

    const QString fromCli = QString::fromStdString(dir.file("usb_cli.wav"));
    QCOMPARE(runCli({QString::fromStdString(input), "-o", fromCli, "-q", "--mode", "usb",
                     "--filter", "3200", "--decimation", "1"}),
             0);
    const auto windowBytes = ts::readFile(dir.file("usb.wav"));
    QCOMPARE(ts::getLe(windowBytes, 24, 4), 48000u);
    QVERIFY(windowBytes == ts::readFile(fromCli.toStdString()));
}

// A text typed into the mode box that is none of its entries: refused before any dialog or
// file, and the box keeps its editable style and the text.
void MainWindowTest::modeTypedIntoTheBoxIsRefused() {
    TempDir dir;
    Window w;
    w.typeInto("ComboBoxWaveDemod", "foo");
    w.dialogs->input = InputChoice{writeWavInput(dir, 5000), 1};
    w.dialogs->output = OutputChoice{dir.file("foo.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Refused));
    QCOMPARE(w.dialogs->messages,
             QStringList{QStringLiteral(
                 "Kein gültiger Ausgabemodus gewählt, bitte einen Eintrag der Liste wählen !")});
    QVERIFY(w.dialogs->openFilterIndices.empty());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(dir.file("foo.wav"))));
    QVERIFY(w.combo("ComboBoxWaveDemod")->isEditable());
    QCOMPARE(w.combo("ComboBoxWaveDemod")->currentText(), QStringLiteral("foo"));
    QVERIFY(w.button("ButtonIQConversion")->isEnabled());
}

// Each run's labels describe its own input, or nothing: never the previous file's values.
void MainWindowTest::labelsShowOnlyTheNewInput() {
    TempDir dir;
    Window w;
    w.dialogs->input = InputChoice{writeWavInput(dir, 5000), 1};
    w.dialogs->output = OutputChoice{dir.file("wav.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY(!w.label("LabelDauer")->text().isEmpty());

    // A complex16s input has no duration label: the WAV's does not stay.
    w.checkBox("CheckBoxComplex16s")->click();
    w.dialogs->input = InputChoice{writeComplex16sInput(dir, 5000), 4};
    w.dialogs->output = OutputChoice{dir.file("cpx.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QCOMPARE(w.label("LabelWavetyp")->text(), QStringLiteral("Cpx 2x 8bit"));
    QCOMPARE(w.label("LabelDauer")->text(), QString());

    // Inputs that fail or are refused leave the labels empty.
    w.checkBox("CheckBoxComplex16s")->click();
    ts::writeFile(dir.file("bad.wav"), {'R', 'I', 'F', 'X', 0, 0, 0, 0});
    for (const std::string& input : {dir.file("missing.wav"), dir.file("bad.wav")}) {
        w.dialogs->input = InputChoice{input, 1};
        w.start();
        QVERIFY(w.form.lastRunOutcome() != std::optional(RunOutcome::Completed));
        for (const char* name :
             {"LabelWavetyp", "LabelSamplerate", "LabelWaveLength", "LabelDauer"}) {
            QVERIFY2(w.label(name)->text().isEmpty(), name);
        }
    }
}

// The program's Qt texts are German: message box buttons, the file dialog, its replace
// question.
void MainWindowTest::qtDialogsSpeakGerman() {
    QTranslator* translator = quarnel::ui::installGermanQtTranslations(*qApp);
    QVERIFY(translator != nullptr);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const QString yes = box.button(QMessageBox::Yes)->text();
    const QString cancel = box.button(QMessageBox::Cancel)->text();
    const QString replace = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* fileNameLabel = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(yes, QStringLiteral("&Ja"));
    QCOMPARE(cancel, QStringLiteral("Abbrechen"));
    QVERIFY2(replace.contains(QStringLiteral("existiert bereits")), qPrintable(replace));
    QVERIFY(fileNameLabel != nullptr);
    QVERIFY2(fileNameLabel->text().contains(QStringLiteral("Datei")),
             qPrintable(fileNameLabel->text()));
}

// Tuning before the start: "Öffnen..." shows the input's labels and waterfall and asks for no
// output; a click there picks the channel; the start then asks only for the output and
// converts that channel, as the command line does with its offset.
void MainWindowTest::openLookClickAndStart() {
    TempDir dir;
    const std::string input = writeToneAt99_9MHz(dir);
    Window w;
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM
    w.dialogs->input = InputChoice{input, 1};
    w.button("ButtonOeffnen")->click();
    QCOMPARE(w.dialogs->openFilterIndices, std::vector<int>{1});
    QVERIFY(w.dialogs->proposals.empty());
    QVERIFY(w.dialogs->messages.isEmpty());
    QCOMPARE(w.label("LabelSamplerate")->text(), QStringLiteral("Samplerate: 48000 Hz"));
    QVERIFY(w.label("LabelEingabe")->text().startsWith(QString::fromUtf8("Geöffnet: ")));
    QCOMPARE(w.label("LabelEingabe")->toolTip(), QString::fromStdString(input));
    QVERIFY(w.form.waterfallPanel()->isVisible());
    QVERIFY(clickWaterfallAt(w.form, 6000.0));
    QVERIFY(w.get<QGroupBox>("GroupBoxEmpfang")->isChecked());
    const auto offset = w.form.state().settings.tuning.offsetHz;
    QVERIFY(offset && std::abs(*offset - 6000.0) <= 50.0);

    w.dialogs->input.reset(); // the open dialog is not asked again
    w.dialogs->output = OutputChoice{dir.file("am.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QCOMPARE(w.dialogs->openFilterIndices.size(), std::size_t{1});
    QCOMPARE(w.dialogs->proposals.size(), std::size_t{1});
    QVERIFY(w.dialogs->messages.isEmpty());
    const QString fromCli = QString::fromStdString(dir.file("am_cli.wav"));
    QCOMPARE(runCli({QString::fromStdString(input), "-o", fromCli, "-q", "--mode", "am", "--offset",
                     QString::number(*offset, 'f', 3)}),
             0);
    QVERIFY(ts::readFile(dir.file("am.wav")) == ts::readFile(fromCli.toStdString()));

    // A cancelled opening gives the design's start back: open dialog, then save dialog.
    w.button("ButtonOeffnen")->click();
    QVERIFY(w.label("LabelEingabe")->text().isEmpty());
    w.start();
    QCOMPARE(w.dialogs->openFilterIndices.size(), std::size_t{3});
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Cancelled));
    QCOMPARE(w.dialogs->proposals.size(), std::size_t{1});
}

// The centre a recording states is shown in "Mitte kHz", whichever way it was chosen; in
// "Frequenz kHz" the waterfall draws the channel and a click there gives the frequency. A
// centre the user typed is his.
void MainWindowTest::recordingCentreAndFrequencyChannel() {
    TempDir dir;
    const std::string input = writeToneAt99_9MHz(dir);
    Window w;
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(2); // FM
    w.dialogs->input = InputChoice{input, 1};
    w.start(); // the design's way: open dialog, save dialog cancelled
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Cancelled));
    QCOMPARE(w.numEdit("NumEditMitte")->Wert(), 99900.0);
    QCOMPARE(w.numEdit("NumEditMitte")->text(), QStringLiteral("99900,000"));

    w.get<QGroupBox>("GroupBoxEmpfang")->setChecked(true);
    w.combo("ComboBoxKanal")->setCurrentIndex(1);
    w.typeInto(w.numEdit("NumEditBandbreite"), "12");
    w.typeInto(w.numEdit("NumEditKanal"), "99894");
    const auto channel = w.form.waterfallPanel()->channel();
    QVERIFY(channel.has_value());
    QCOMPARE(channel->offsetHz, -6000.0);
    QCOMPARE(channel->bandwidthHz, 12000.0);
    // A click lands on the channel raster (1 kHz unless set otherwise), off it with raster 0.
    QVERIFY(clickWaterfallAt(w.form, 6350.0));
    QCOMPARE(w.combo("ComboBoxKanal")->currentIndex(), 1);
    QCOMPARE(w.numEdit("NumEditKanal")->Wert(), 99906.0);
    w.get<QDoubleSpinBox>("SpinRaster")->setValue(0.0);
    QVERIFY(clickWaterfallAt(w.form, 6350.0));
    QVERIFY(std::abs(w.numEdit("NumEditKanal")->Wert() - 99906.35) <= 0.05);
    QVERIFY(w.numEdit("NumEditKanal")->Wert() != 99906.0);
    w.get<QDoubleSpinBox>("SpinRaster")->setValue(1.0);
    QVERIFY(clickWaterfallAt(w.form, 6000.0));
    QCOMPARE(w.numEdit("NumEditKanal")->Wert(), 99906.0);
    QVERIFY(std::abs(w.form.waterfallPanel()->channel()->offsetHz - 6000.0) <= 50.0);
    // Switched to the offset and back, the channel stays where it is.
    w.combo("ComboBoxKanal")->setCurrentIndex(0);
    QVERIFY(std::abs(w.numEdit("NumEditKanal")->Wert() - 6.0) <= 0.05);
    QVERIFY(std::abs(w.form.waterfallPanel()->channel()->offsetHz - 6000.0) <= 50.0);
    w.combo("ComboBoxKanal")->setCurrentIndex(1);
    QVERIFY(std::abs(w.numEdit("NumEditKanal")->Wert() - 99906.0) <= 0.05);

    // Typed by the user, the centre stays when the next input is chosen.
    w.typeInto(w.numEdit("NumEditMitte"), "100000");
    w.button("ButtonOeffnen")->click();
    QCOMPARE(w.numEdit("NumEditMitte")->Wert(), 100000.0);
}

// While a run goes on, a bar beside the remaining time counts its blocks up to the last; after
// it (or a stop) a line names the output, with the clipping where any sample clipped, and a
// click there opens the output's folder.
void MainWindowTest::progressBarAndResultLine() {
    TempDir dir;
    const std::string input = writeWavInput(dir, 3 * kBlockFrames + 500);
    Window w;
    auto* bar = w.get<QProgressBar>("ProgressBarRun");
    QLabel* result = w.label("LabelErgebnis");
    w.dialogs->input = InputChoice{input, 1};
    w.dialogs->output = OutputChoice{dir.file("out.wav"), 1};
    std::vector<int> values;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (bar->isVisible()) {
            values.push_back(bar->value());
        }
    });
    sampler.start(0);
    // The noise at a gain of 1000 clips: the run counts and reports it itself.
    w.typeInto(w.numEdit("NumEditAmplifier"), QStringLiteral("1000"));
    w.start();
    sampler.stop();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY(!values.empty());
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QVERIFY2(values.front() < bar->maximum() && values.back() == bar->maximum(),
             qPrintable(QStringLiteral("%1 .. %2 of %3")
                            .arg(values.front())
                            .arg(values.back())
                            .arg(bar->maximum())));
    QVERIFY(!bar->isVisible());
    QCOMPARE(w.label("Label1")->text(), QStringLiteral("Ready")); // the design's text stays
    QVERIFY2(result->text().startsWith(QStringLiteral("Gespeichert: ")),
             qPrintable(result->text()));
    QVERIFY(result->text().contains(QStringLiteral("out.wav")));
    static const QRegularExpression clipped(
        QString::fromUtf8(" – [1-9][0-9]* Samples übersteuert \\([0-9]+,[0-9] %\\)$"));
    QVERIFY2(clipped.match(result->text()).hasMatch(), qPrintable(result->text()));

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const int linkX = result->fontMetrics().horizontalAdvance(QStringLiteral("Gespeichert: ")) + 8;
    QTest::mouseClick(result, Qt::LeftButton, {}, QPoint(linkX, result->height() / 2));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.urls,
             QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))});

    // A stopped run names what it wrote; no clipping, no clipping text.
    w.typeInto(w.numEdit("NumEditAmplifier"), QStringLiteral("1"));
    w.dialogs->output = OutputChoice{dir.file("stopped.wav"), 1};
    w.duringRun([&] { w.button("ButtonStop")->click(); });
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Stopped));
    QVERIFY2(result->text().startsWith(QStringLiteral("Angehalten, gespeichert: ")),
             qPrintable(result->text()));
    QVERIFY(result->text().contains(QStringLiteral("stopped.wav")));
    QVERIFY(!result->text().contains(QString::fromUtf8("übersteuert")));
    w.form.showClipping(0, 1000);
    QVERIFY(!result->text().contains(QString::fromUtf8("übersteuert")));
}

// Beside the filter box, the filter's -6 dB cut-off at this input's rate, where the filter
// acts; the figure is where the filter's own response falls to half.
void MainWindowTest::filterCutoffBesideTheBox() {
    const std::array<std::span<const double>, 5> tables{
        quarnel::dsp::LP48coeff_800(), quarnel::dsp::LP48coeff_1600(),
        quarnel::dsp::LP48coeff_3200(), quarnel::dsp::LP48coeff_7200(),
        quarnel::dsp::LP48coeff_14400()};
    for (int index = 1; index <= 5; ++index) {
        const auto taps = tables[static_cast<std::size_t>(index - 1)];
        const double fraction = quarnel::ui::filterCutoffHz(index, 48000.0).value() / 48000.0;
        double re = 0.0;
        double im = 0.0;
        for (std::size_t n = 0; n < taps.size(); ++n) {
            re += taps[n] * std::cos(2 * M_PI * fraction * static_cast<double>(n));
            im -= taps[n] * std::sin(2 * M_PI * fraction * static_cast<double>(n));
        }
        // The tables' largest response is 1; -6 dB within 0.2 dB (the 11 taps of "14400 Hz"
        // leave it at -6.13 dB, the others within 0.04 dB).
        QVERIFY2(std::abs(20 * std::log10(std::hypot(re, im)) + 6.02) < 0.2,
                 qPrintable(QString::number(index)));
    }

    TempDir dir;
    Window w;
    QLabel* cutoff = w.label("LabelFirGrenze");
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM
    w.combo("ComboBoxFirFilter")->setCurrentIndex(3); // "3200 Hz"
    QCOMPARE(cutoff->text(), QString());              // no input, no rate
    w.dialogs->input = InputChoice{writeToneAt99_9MHz(dir, 12000), 1};
    w.button("ButtonOeffnen")->click();
    QCOMPARE(cutoff->text(), QStringLiteral("-6 dB: 900 Hz"));
    w.combo("ComboBoxFirFilter")->setCurrentIndex(5); // "14400 Hz"
    QCOMPARE(cutoff->text(), QStringLiteral("-6 dB: 4189 Hz"));
    w.dialogs->input = InputChoice{writeToneAt99_9MHz(dir, 250000), 1};
    w.button("ButtonOeffnen")->click();
    QCOMPARE(cutoff->text(), QStringLiteral("-6 dB: 87,3 kHz"));
    w.combo("ComboBoxFirFilter")->setCurrentIndex(0); // "ohne"
    QCOMPARE(cutoff->text(), QString());
    w.combo("ComboBoxFirFilter")->setCurrentIndex(1);
    QCOMPARE(cutoff->text(), QStringLiteral("-6 dB: 5215 Hz"));
    w.get<QGroupBox>("GroupBoxEmpfang")->setChecked(true); // the tuned path has no such filter
    QCOMPARE(cutoff->text(), QString());
    w.get<QGroupBox>("GroupBoxEmpfang")->setChecked(false);
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(0); // Real: no filter
    QCOMPARE(cutoff->text(), QString());

    // complex16s: the rate field's rate, as it is typed.
    w.checkBox("CheckBoxComplex16s")->click();
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3);
    w.dialogs->input = InputChoice{writeComplex16sInput(dir, 5000), 4};
    w.button("ButtonOeffnen")->click();
    QCOMPARE(cutoff->text(), QStringLiteral("-6 dB: 1001 Hz"));
    QLineEdit* rate = w.get<QLineEdit>("EditSamplerateCpx16s");
    rate->selectAll();
    QTest::keyClicks(rate, "96000");
    QCOMPARE(cutoff->text(), QStringLiteral("-6 dB: 2003 Hz"));
}

// A recording named on the command line is opened as "Öffnen..." opens one: labels, centre,
// waterfall, and the start converts it; one that is refused says why and leaves nothing open.
void MainWindowTest::recordingFromTheCommandLine() {
    TempDir dir;
    const std::string input = writeToneAt99_9MHz(dir);
    Window w;
    w.form.openRecording(QString::fromStdString(input));
    QVERIFY(w.dialogs->openFilterIndices.empty());
    QCOMPARE(w.label("LabelSamplerate")->text(), QStringLiteral("Samplerate: 48000 Hz"));
    QCOMPARE(w.numEdit("NumEditMitte")->Wert(), 99900.0);
    QVERIFY(w.form.waterfallPanel()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w.form.waterfallPanel()->hasPicture(), 20000);
    w.dialogs->output = OutputChoice{dir.file("out.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY(w.dialogs->openFilterIndices.empty());
    QVERIFY(ts::readFile(dir.file("out.wav")).size() > 44);

    w.form.openRecording(QString::fromStdString(dir.file("missing.wav")));
    QCOMPARE(w.dialogs->messages.size(), 1);
    QVERIFY(w.dialogs->messages.front().contains(QStringLiteral("missing.wav")));
    w.dialogs->input.reset();
    w.start(); // nothing open: the open dialog is asked, and cancelled
    QCOMPARE(w.dialogs->openFilterIndices.size(), std::size_t{1});
}

// Ctrl-clicks into the waterfall fill the channel list in "Empfang"; the start then converts
// every channel of it in one run into the chosen folder, each file the command line's file of
// that channel. Unchecked, "Empfang" and its list stay out of the start.
void MainWindowTest::channelListConvertsEveryChannelIntoAFolder() {
    TempDir dir;
    const std::string input = writeToneAt99_9MHz(dir);
    Window w;
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM, 10 kHz
    w.dialogs->input = InputChoice{input, 1};
    w.button("ButtonOeffnen")->click();
    for (double offset : {6000.0, -8000.0, 15000.0}) {
        QVERIFY(clickWaterfallAt(w.form, offset, Qt::ControlModifier));
    }
    // Snapped to the 1 kHz raster, absolute as the centre is known, with the mode and width.
    auto* table = w.get<quarnel::ui::ChannelTable>("TabelleKanaele");
    QCOMPARE(table->rowCount(), 3);
    const QStringList frequencies{"99,906000 MHz", "99,892000 MHz", "99,915000 MHz"};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 0)->text(), frequencies[row]);
        QCOMPARE(table->item(row, 2)->text(), QStringLiteral("AM"));
        QCOMPARE(table->item(row, 3)->text(), QStringLiteral("10,000 kHz"));
    }
    // The waterfall draws each channel of the table where it lies.
    auto listedOnWaterfall = [&] {
        std::vector<double> offsets;
        for (const auto& listed : w.form.waterfallPanel()->listedChannels()) {
            offsets.push_back(listed.band.bandwidthHz == 10000.0 ? listed.band.offsetHz : NAN);
        }
        return offsets;
    };
    QCOMPARE(listedOnWaterfall(), (std::vector<double>{6000.0, -8000.0, 15000.0}));
    QVERIFY(w.get<QGroupBox>("GroupBoxEmpfang")->isChecked());
    // The last one is taken out again; a Ctrl-click does not tune.
    table->selectRow(2);
    w.button("ButtonKanalEntfernen")->click();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(listedOnWaterfall(), (std::vector<double>{6000.0, -8000.0}));
    QCOMPARE(w.form.state().settings.tuning.offsetHz.value_or(-1.0), 0.0);

    const std::string fromWindow = dir.file("fenster");
    QVERIFY(QDir().mkpath(QString::fromStdString(fromWindow)));
    w.dialogs->input.reset(); // the opened recording, no open dialog
    w.dialogs->outputFolder = fromWindow;
    bool sawProgress = false;
    w.duringRun([&] {
        auto* bar = w.get<QProgressBar>("ProgressBarRun");
        sawProgress = bar->isVisible() && bar->maximum() >= 3 && bar->value() >= 1;
    });
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY(w.dialogs->messages.isEmpty());
    QVERIFY(w.dialogs->proposals.empty()); // no save dialog
    QCOMPARE(w.dialogs->folderStarts,
             std::vector<std::string>{
                 QFileInfo(QString::fromStdString(input)).absolutePath().toStdString()});
    QVERIFY(sawProgress);
    const QString result = w.label("LabelErgebnis")->toolTip();
    QVERIFY2(result.startsWith(QString::fromUtf8("Gespeichert in: ") +
                               QString::fromStdString(fromWindow)),
             qPrintable(result));
    QVERIFY2(result.contains(QString::fromUtf8(" – 2 Dateien")), qPrintable(result));

    // The command line writes them beside the recording.
    QStringList arguments{QString::fromStdString(input),
                          "-q",
                          "--mode",
                          "am",
                          "--channel",
                          "99.906M:am:10k",
                          "--channel",
                          "99.892M:am:10k"};
    QCOMPARE(runCli(arguments), 0);
    const QStringList names = QDir(QString::fromStdString(fromWindow)).entryList(QDir::Files);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names, QDir(QString::fromStdString(dir.path().string()))
                        .entryList({QStringLiteral("*_AM.wav")}, QDir::Files));
    for (const QString& name : names) {
        QVERIFY2(ts::readFile(fromWindow + "/" + name.toStdString()) ==
                     ts::readFile(dir.file(name.toStdString())),
                 qPrintable(name));
    }

    // Stopped after the first block: every file begun is finished and described by its header.
    const std::string stopped = dir.file("halt");
    QVERIFY(QDir().mkpath(QString::fromStdString(stopped)));
    w.dialogs->outputFolder = stopped;
    w.duringRun([&] { w.button("ButtonStop")->click(); });
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Stopped));
    const QStringList kept = QDir(QString::fromStdString(stopped)).entryList(QDir::Files);
    QCOMPARE(kept, names);
    for (const QString& name : kept) {
        const auto bytes = ts::readFile(stopped + "/" + name.toStdString());
        QVERIFY(bytes.size() > 44);
        const std::size_t riffSize = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
        QCOMPARE(riffSize + 8, bytes.size());
    }
    QVERIFY(w.label("LabelErgebnis")
                ->toolTip()
                .startsWith(QString::fromUtf8("Angehalten, gespeichert in: ")));

    // Without "Empfang" the start converts as it always has: the save dialog, one file.
    w.get<QGroupBox>("GroupBoxEmpfang")->setChecked(false);
    w.dialogs->output = OutputChoice{dir.file("real.wav"), 1};
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QCOMPARE(w.dialogs->proposals.size(), std::size_t{1});
    QCOMPARE(w.dialogs->folderStarts.size(), std::size_t{2}); // the two list runs
    QVERIFY(QFileInfo::exists(QString::fromStdString(dir.file("real.wav"))));
}

// The squelch with every option and a file per transmission reaches the run as the command line's
// options do: the same audio files, SigMF description and activity map, byte for byte, and the
// report's transmissions. The transmissions table then lists them; a row outlines its
// transmission in the waterfall.
void MainWindowTest::channelListSquelchAndSplit() {
    TempDir dir;
    const std::string input = writeBurstAt99_9MHz(dir);
    Window w;
    QVERIFY(listBurstChannel(w, input));
    QVERIFY(!w.checkBox("CheckBoxEinzeln")->isEnabled());
    QVERIFY(!w.get<QDoubleSpinBox>("SpinAbstand")->isEnabled());
    w.combo("ComboBoxSquelch")->setCurrentIndex(1);
    QVERIFY(w.checkBox("CheckBoxEinzeln")->isEnabled());
    QVERIFY(w.get<QDoubleSpinBox>("SpinAbstand")->isEnabled());
    QVERIFY(!w.get<QDoubleSpinBox>("SpinVorlauf")->isEnabled());
    w.checkBox("CheckBoxEinzeln")->click();
    QVERIFY(w.get<QDoubleSpinBox>("SpinVorlauf")->isEnabled());
    w.get<QDoubleSpinBox>("SpinAbstand")->setValue(10.0);
    w.get<QDoubleSpinBox>("SpinNachlauf")->setValue(0.3);
    w.get<QDoubleSpinBox>("SpinMindestlaenge")->setValue(0.1);
    w.get<QDoubleSpinBox>("SpinVorlauf")->setValue(0.1);
    for (const char* box : {"CheckBoxBericht", "CheckBoxAnnotationen", "CheckBoxAktivitaet"}) {
        w.checkBox(box)->click();
    }

    const std::string fromWindow = dir.file("fenster");
    QVERIFY(QDir().mkpath(QString::fromStdString(fromWindow)));
    w.dialogs->input.reset();
    w.dialogs->outputFolder = fromWindow;
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY2(w.dialogs->messages.isEmpty(), qPrintable(w.dialogs->messages.join(u'\n')));

    const std::string fromCli = dir.file("cli");
    QVERIFY(QDir().mkpath(QString::fromStdString(fromCli)));
    QCOMPARE(runCli({QString::fromStdString(input),
                     "-q",
                     "--mode",
                     "am",
                     "--squelch",
                     "auto",
                     "--squelch-margin",
                     "10",
                     "--hang",
                     "0.3",
                     "--min-length",
                     "0.1",
                     "--split",
                     "--pre-roll",
                     "0.1",
                     "--channel",
                     kBurstChannel,
                     "-O",
                     QString::fromStdString(fromCli),
                     "--report",
                     QString::fromStdString(dir.file("cli.json")),
                     "--annotate",
                     QString::fromStdString(dir.file("cli.sigmf-meta")),
                     "--waterfall",
                     QString::fromStdString(dir.file("cli.png"))}),
             0);
    const QStringList names = QDir(QString::fromStdString(fromCli)).entryList(QDir::Files);
    QCOMPARE(names.size(), 2); // the two bursts
    const QString stem = QFileInfo(QString::fromStdString(input)).completeBaseName();
    QStringList expected{names[0], names[1], stem + ".sigmf-meta", stem + "_aktivitaet.png",
                         stem + "_bericht.json"};
    expected.sort();
    QCOMPARE(QDir(QString::fromStdString(fromWindow)).entryList(QDir::Files), expected);
    for (const QString& name : names) {
        QVERIFY2(ts::readFile(fromWindow + "/" + name.toStdString()) ==
                     ts::readFile(fromCli + "/" + name.toStdString()),
                 qPrintable(name));
    }
    const std::string beside = fromWindow + "/" + stem.toStdString();
    QVERIFY(ts::readFile(beside + ".sigmf-meta") == ts::readFile(dir.file("cli.sigmf-meta")));
    QVERIFY(ts::readFile(beside + "_aktivitaet.png") == ts::readFile(dir.file("cli.png")));
    const auto transmissionsOf = [](const std::string& path) {
        const auto bytes = ts::readFile(path);
        const QJsonDocument report = QJsonDocument::fromJson(QByteArray(
            reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        QJsonArray transmissions = report.object().value("transmissions").toArray();
        for (auto entry : transmissions) {
            QJsonObject record = entry.toObject();
            record["file"] = QFileInfo(record["file"].toString()).fileName(); // folders differ
            entry = record;
        }
        return transmissions;
    };
    const QJsonArray heard = transmissionsOf(beside + "_bericht.json");
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard, transmissionsOf(dir.file("cli.json")));

    // The table: a row per transmission, its start from the recording's start time, its file.
    auto* table = w.get<QTableWidget>("TabelleUebertragungen");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("99.906 MHz"));
    QVERIFY2(table->item(0, 1)->text().startsWith(QStringLiteral("2025-05-20T11:33:3")),
             qPrintable(table->item(0, 1)->text()));
    QCOMPARE(table->item(1, 6)->text(), names[1]);
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("0")); // nothing clipped
    QVERIFY(!table->item(0, 4)->text().isEmpty());            // an SNR
    const QString result = w.label("LabelErgebnis")->toolTip();
    QVERIFY2(result.contains(QString::fromUtf8(" – 2 Übertragungen, 2 Dateien\n")),
             qPrintable(result));
    // A row chosen: its channel's band over its time, outlined in the waterfall.
    QVERIFY(!w.form.waterfallPanel()->outline());
    table->selectRow(1);
    const auto outline = w.form.waterfallPanel()->outline();
    QVERIFY(outline);
    QCOMPARE(outline->lowHz, 1000.0);
    QCOMPARE(outline->highHz, 11000.0);
    QCOMPARE(outline->startSeconds, heard[1].toObject()["startSeconds"].toDouble());
    QVERIFY(std::abs(outline->endSeconds - 2.2) < 0.5);

    // A double-click plays the row's file: its samples, as written.
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink* played = sink.get();
    w.form.setSoundOutput(std::move(sink));
    const QPoint cell = table->visualItemRect(table->item(1, 0)).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(played->starts, 1);
    QCOMPARE(played->rateHz, 48000);
    const auto file = ts::readFile(fromCli + "/" + names[1].toStdString());
    const std::size_t dataAt = file.size() - 2 * played->samples.size();
    QVERIFY(played->samples.size() > 4800 && dataAt > 44);
    QVERIFY(std::equal(played->samples.begin(), played->samples.end(),
                       reinterpret_cast<const std::int16_t*>(file.data() + dataAt)));
    QCOMPARE(std::string(file.begin() + static_cast<long>(dataAt) - 8,
                         file.begin() + static_cast<long>(dataAt) - 4),
             std::string("data"));
}

// A level typed into "Squelch" and "stumm" beside it reach the run as --squelch LEVEL and
// --squelch-mode mute do: the same files, byte for byte. A squelch that is neither aus, auto nor a
// level is refused with a message before any dialog.
void MainWindowTest::channelListSquelchLevelAndMute() {
    TempDir dir;
    const std::string input = writeBurstAt99_9MHz(dir);
    Window w;
    QVERIFY(listBurstChannel(w, input));
    QVERIFY(!w.combo("ComboBoxSquelchModus")->isEnabled()); // no squelch yet

    const std::string fromWindow = dir.file("fenster");
    QVERIFY(QDir().mkpath(QString::fromStdString(fromWindow)));
    w.dialogs->input.reset();
    w.dialogs->outputFolder = fromWindow;
    for (const QString bad :
         {QStringLiteral("laut"), QStringLiteral("-30 dBm"), QStringLiteral("-3,0,5")}) {
        w.typeInto("ComboBoxSquelch", bad);
        QVERIFY(!w.checkBox("CheckBoxEinzeln")->isEnabled());
        w.start();
        QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Refused));
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY2(w.dialogs->messages.takeFirst() ==
                     QStringLiteral("Squelch \"%1\" ist weder aus, auto noch ein Pegel in dB "
                                    "(z. B. -50).")
                         .arg(bad),
                 qPrintable(bad));
        QVERIFY(w.dialogs->folderStarts.empty());
    }

    w.typeInto("ComboBoxSquelch", QStringLiteral("-30,5"));
    QVERIFY(w.checkBox("CheckBoxEinzeln")->isEnabled());
    QVERIFY(w.combo("ComboBoxSquelchModus")->isEnabled());
    w.combo("ComboBoxSquelchModus")->setCurrentIndex(1); // stumm
    w.start();
    QCOMPARE(w.form.lastRunOutcome(), std::optional(RunOutcome::Completed));
    QVERIFY(w.dialogs->messages.isEmpty());
    // With "einzeln speichern" the closed squelch leaves nothing: its mode takes no part.
    w.checkBox("CheckBoxEinzeln")->click();
    QVERIFY(!w.combo("ComboBoxSquelchModus")->isEnabled());

    QCOMPARE(runCli({QString::fromStdString(input), "-q", "--mode", "am", "--squelch", "-30.5",
                     "--squelch-mode", "mute", "--channel", kBurstChannel}),
             0);
    const QStringList names = QDir(QString::fromStdString(fromWindow)).entryList(QDir::Files);
    QCOMPARE(names.size(), 1);
    QCOMPARE(names, QDir(QString::fromStdString(dir.path().string()))
                        .entryList({QStringLiteral("*_AM.wav")}, QDir::Files));
    const auto fromCli = ts::readFile(dir.file(names.front().toStdString()));
    QVERIFY(ts::readFile(fromWindow + "/" + names.front().toStdString()) == fromCli);
    // Muted, not dropped: the file keeps the recording's 2.5 s of audio at 48 kHz.
    QVERIFY(fromCli.size() > 44 + 2 * 48000 * 2);
}

// Cells are edited in place and read as --channel reads them; an edit the syntax refuses is
// undone with the reason. Saved as a channel file, loaded into another window, the table is the
// same, and the command line reads the file.
void MainWindowTest::channelTableEditedSavedAndLoaded() {
    TempDir dir;
    const std::string input = writeToneAt99_9MHz(dir);
    Window w;
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM
    w.dialogs->input = InputChoice{input, 1};
    w.button("ButtonOeffnen")->click();
    for (double offset : {6000.0, -8000.0}) {
        QVERIFY(clickWaterfallAt(w.form, offset, Qt::ControlModifier));
    }
    auto* table = w.get<quarnel::ui::ChannelTable>("TabelleKanaele");
    QCOMPARE(table->fileText(), std::string("99.906M:am:10k\n99.892M:am:10k\n"));

    table->item(0, 1)->setText(QStringLiteral("Turm"));
    table->item(1, 0)->setText(QStringLiteral("+12,5 kHz")); // an offset, shown absolute
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("99,912500 MHz"));
    table->item(1, 3)->setText(QStringLiteral("8,33 kHz"));
    table->item(1, 2)->setText(QStringLiteral("usb"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("USB"));
    QCOMPARE(table->fileText(), std::string("99.906M:am:10k=Turm\n+12.5k:usb:8330\n"));
    // The sideband lies above its carrier on the waterfall.
    const auto& listed = w.form.waterfallPanel()->listedChannels();
    QCOMPARE(listed.size(), std::size_t{2});
    QCOMPARE(listed[1].band.offsetHz, 12500.0 + 4165.0);
    QCOMPARE(listed[0].label, QStringLiteral("Turm"));

    struct Refused {
        int column;
        const char* text;
        const char* reason;
    };
    const Refused refused[] = {{2, "wfm", "'wfm' ist kein Modus"},
                               {0, "viel", "ist keine Frequenz"},
                               {3, "-5 kHz", "keine Bandbreite über 0 Hz"},
                               {1, "A#1", "kein '#'"}};
    for (const Refused& edit : refused) {
        QTableWidgetItem* cell = table->item(0, edit.column);
        const QString before = cell->text();
        cell->setText(QString::fromUtf8(edit.text));
        QCOMPARE(cell->text(), before);
        QCOMPARE(w.dialogs->messages.size(), 1);
        const QString message = w.dialogs->messages.takeFirst();
        QVERIFY2(message.contains(QString::fromUtf8(edit.reason)), qPrintable(message));
    }
    QCOMPARE(table->fileText(), std::string("99.906M:am:10k=Turm\n+12.5k:usb:8330\n"));

    // Never over the recording.
    const auto recording = ts::readFile(input);
    w.dialogs->channelFile = input;
    w.button("ButtonKanaeleSpeichern")->click();
    QCOMPARE(w.dialogs->messages.size(), 1);
    QVERIFY(w.dialogs->messages.takeFirst().endsWith(
        QString::fromUtf8("ist die geöffnete Aufnahme; sie wird nicht ersetzt.")));
    QVERIFY(ts::readFile(input) == recording);

    const std::string plan = dir.file("plan.txt");
    w.dialogs->channelFile = plan;
    w.button("ButtonKanaeleSpeichern")->click();
    QVERIFY(w.dialogs->messages.isEmpty());
    Window other;
    other.dialogs->channelFile = plan;
    other.button("ButtonKanaeleLaden")->click();
    auto* loaded = other.get<quarnel::ui::ChannelTable>("TabelleKanaele");
    QCOMPARE(loaded->fileText(), table->fileText());
    // Without a recording's centre an offset is shown as one.
    QCOMPARE(loaded->item(1, 0)->text(), QStringLiteral("+12,500 kHz"));
    QCOMPARE(loaded->item(0, 1)->text(), QStringLiteral("Turm"));
    // Delete takes the chosen row out, as "Entfernen" does (here on a copy that goes again).
    {
        Window spare;
        spare.dialogs->channelFile = plan;
        spare.button("ButtonKanaeleLaden")->click();
        auto* rows = spare.get<quarnel::ui::ChannelTable>("TabelleKanaele");
        rows->selectRow(0);
        QTest::keyClick(rows, Qt::Key_Delete);
        QCOMPARE(rows->fileText(), std::string("+12.5k:usb:8330\n"));
    }
    QCOMPARE(runCli({QString::fromStdString(input), "-q", "--mode", "am", "--channels",
                     QString::fromStdString(plan), "-O", QString::fromStdString(dir.path())}),
             0);
    QCOMPARE(QDir(QString::fromStdString(dir.path().string()))
                 .entryList({QStringLiteral("*_99.9125MHz_USB.wav")}, QDir::Files)
                 .size(),
             1);

    // A file that is no channel file is refused with its line; the table stays.
    ts::writeFile(dir.file("bad.txt"), {'1', '2', '3', 'M', '\n', 'x', '\n'});
    other.dialogs->channelFile = dir.file("bad.txt");
    other.button("ButtonKanaeleLaden")->click();
    QCOMPARE(other.dialogs->messages.size(), 1);
    QVERIFY2(other.dialogs->messages.front().contains(QStringLiteral("Zeile 2")),
             qPrintable(other.dialogs->messages.front()));
    QCOMPARE(loaded->fileText(), table->fileText());
}

// "Anhören" from a time clicked in the waterfall: through the recording sink, the samples a
// tuned conversion of the recording cut at that time writes, every one of them. Without the
// tuning the button takes no part; without a sound device playing is refused with a message.
void MainWindowTest::listeningGivesTheConversionsSamples() {
    TempDir dir;
    const std::string input = writeBurstAt99_9MHz(dir);
    Window w;
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink* recorded = sink.get();
    w.form.setSoundOutput(std::move(sink));
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM
    QVERIFY(!w.button("ButtonAnhoeren")->isEnabled());
    w.dialogs->input = InputChoice{input, 1};
    w.button("ButtonOeffnen")->click();
    QSignalSpy timed(w.form.waterfallPanel(), &quarnel::ui::WaterfallPanel::timeChosen);
    QVERIFY(clickWaterfallAt(w.form, 6000.0));
    QCOMPARE(timed.size(), 1);
    const double seconds = timed.at(0).at(0).toDouble();
    QVERIFY(seconds > 0.01 && seconds < 1.0);
    QVERIFY(w.label("LabelAnhoeren")->text().startsWith(QStringLiteral("ab 0,")));
    QCOMPARE(w.form.waterfallPanel()->playPosition(), std::optional(seconds)); // where it starts
    QVERIFY(w.button("ButtonAnhoeren")->isEnabled());
    w.button("ButtonAnhoeren")->click();
    QVERIFY(w.dialogs->messages.isEmpty());
    QCOMPARE(recorded->starts, 1);
    QCOMPARE(recorded->rateHz, 48000);

    // The recording from that frame on, converted as the command line tunes it.
    const std::size_t first = static_cast<std::size_t>(std::floor(seconds * 48000));
    ts::WavSpec spec;
    const auto whole = ts::readFile(input);
    for (std::size_t i = 44 + 4 * first; i + 1 < whole.size(); i += 2) {
        spec.samples.push_back(static_cast<std::int16_t>(whole[i] | whole[i + 1] << 8));
    }
    ts::writeFile(dir.file("cut.wav"), ts::buildWav(spec));
    const double offset = w.form.state().settings.tuning.offsetHz.value_or(NAN);
    QCOMPARE(runCli({QString::fromStdString(dir.file("cut.wav")), "-q", "--mode", "am", "--offset",
                     QString::number(offset, 'g', 17), "--format", "bin", "-o",
                     QString::fromStdString(dir.file("cut.raw"))}),
             0);
    const auto converted = ts::readFile(dir.file("cut.raw"));
    std::vector<std::int16_t> expected;
    for (std::size_t i = 0; i + 1 < converted.size(); i += 2) {
        expected.push_back(static_cast<std::int16_t>(converted[i] | converted[i + 1] << 8));
    }
    QVERIFY(expected.size() > 48000);
    QCOMPARE(recorded->samples.size(), expected.size());
    QVERIFY(recorded->samples == expected);

    // The gain acts on what is heard as on the file.
    w.typeInto(w.numEdit("NumEditAmplifier"), QStringLiteral("4"));
    w.button("ButtonAnhoeren")->click();
    QCOMPARE(recorded->starts, 2);
    QCOMPARE(recorded->samples.size(), expected.size());
    QVERIFY(recorded->samples != expected);

    // A channel the recording does not hold is refused with the run's own reason.
    w.typeInto(w.numEdit("NumEditKanal"), QStringLiteral("30"));
    w.button("ButtonAnhoeren")->click();
    QCOMPARE(recorded->starts, 2);
    QCOMPARE(w.dialogs->messages.size(), 1);
    QVERIFY2(w.dialogs->messages.front().startsWith(
                 QStringLiteral("Der Kanal liegt nicht (ganz) in der Aufnahme.")),
             qPrintable(w.dialogs->messages.front()));

    w.get<QGroupBox>("GroupBoxEmpfang")->setChecked(false);
    QVERIFY(!w.button("ButtonAnhoeren")->isEnabled());

    // The system's own output: without a device (as offscreen, in CI) a German refusal.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        quarnel::ui::QtSoundOutput device;
        const auto refusal =
            device.start([](std::span<std::int16_t>) { return std::size_t{0}; }, 48000);
        QVERIFY(refusal);
        QCOMPARE(*refusal,
                 QString::fromUtf8("Kein Audiogerät gefunden: Anhören ist hier nicht möglich."));
        QVERIFY(!device.isPlaying());
    }
}

// The window opens with room for every caption and gives what it grows by to the tables; the
// waterfall opens beside it, not on it. In a tuned run the filter, its decimation and the AM
// high-pass take no part, de-emphasis only in FM, the AGC only outside FM.
void MainWindowTest::windowGrowsAndDisablesWhatDoesNotAct() {
    TempDir dir;
    Window w;
    auto* channels = w.get<QTableWidget>("TabelleKanaele");
    auto* heard = w.get<QTableWidget>("TabelleUebertragungen");
    const QSize channelsBefore = channels->size();
    const QSize heardBefore = heard->size();
    w.form.resize(w.form.size() + QSize(400, 300));
    QCoreApplication::processEvents();
    QVERIFY(channels->width() > channelsBefore.width() &&
            channels->height() > channelsBefore.height());
    QVERIFY(heard->width() > heardBefore.width() && heard->height() > heardBefore.height());
    QVERIFY(!w.button("ButtonKanaeleFinden")->isEnabled());

    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM
    w.dialogs->input = InputChoice{writeToneAt99_9MHz(dir), 1};
    w.button("ButtonOeffnen")->click();
    QVERIFY(!w.form.waterfallPanel()->frameGeometry().intersects(w.form.frameGeometry()));

    auto* group = w.get<QGroupBox>("GroupBoxEmpfang");
    QVERIFY(w.combo("ComboBoxFirFilter")->isEnabled());
    QVERIFY(w.checkBox("CheckBoxAMHPF")->isEnabled());
    group->setChecked(true);
    struct Expected {
        int mode;
        bool isDeemphasis;
        bool isAgc;
    };
    for (const Expected& expected :
         {Expected{3, false, true}, Expected{2, true, false}, Expected{4, false, true}}) {
        w.combo("ComboBoxWaveDemod")->setCurrentIndex(expected.mode);
        const QByteArray mode = QByteArray::number(expected.mode);
        QVERIFY2(!w.combo("ComboBoxFirFilter")->isEnabled(), mode);
        QVERIFY2(!w.combo("ComboBoxDecimation")->isEnabled(), mode);
        QVERIFY2(!w.checkBox("CheckBoxAMHPF")->isEnabled(), mode);
        QVERIFY2(w.combo("ComboBoxDeemphase")->isEnabled() == expected.isDeemphasis, mode);
        QVERIFY2(w.checkBox("CheckBoxAGC")->isEnabled() == expected.isAgc, mode);
    }
    group->setChecked(false);
    QVERIFY(w.combo("ComboBoxFirFilter")->isEnabled());
    QVERIFY(w.checkBox("CheckBoxAMHPF")->isEnabled());
}

// "Kanäle finden" on the opened recording: the table holds what --find-channels lists for it
// (frequency, mode, bandwidth and name), absolute in MHz, each marked in the waterfall, and the
// result line counts them.
void MainWindowTest::findChannelsFillsTheTableAsTheCommandLineLists() {
    TempDir dir;
    const std::string input = writeTwoSenders(dir, 1.5, "scene_433.92M_250k.cu8");
    const std::string list = dir.file("found.txt");
    QCOMPARE(runCli({QStringLiteral("--find-channels"), QString::fromStdString(list),
                     QString::fromStdString(input)}),
             0);
    const auto listed = quarnel::conversion::readChannelFile(list);
    QVERIFY(std::holds_alternative<std::vector<quarnel::conversion::ChannelSpec>>(listed));
    std::string expected;
    for (const auto& spec : std::get<std::vector<quarnel::conversion::ChannelSpec>>(listed)) {
        expected += quarnel::conversion::channelSpecText(spec) + "\n";
    }

    Window w;
    QPushButton* finden = w.button("ButtonKanaeleFinden");
    QVERIFY(!finden->isEnabled()); // nothing open yet
    w.combo("ComboBoxWaveDemod")->setCurrentIndex(3); // AM: Start then runs the table
    QVERIFY(!w.get<QGroupBox>("GroupBoxEmpfang")->isChecked());
    w.dialogs->input = InputChoice{input, quarnel::ui::kAllRecordingsEntry};
    w.button("ButtonOeffnen")->click();
    QVERIFY(finden->isEnabled());
    auto* table = w.get<quarnel::ui::ChannelTable>("TabelleKanaele");
    table->setChannels({quarnel::conversion::ChannelSpec{.offsetHz = 1000.0}}); // replaced
    finden->click();

    QVERIFY(w.dialogs->messages.isEmpty());
    QCOMPARE(table->channels().size(), std::size_t{2});
    QCOMPARE(table->fileText(), expected);
    QVERIFY(table->item(0, quarnel::ui::ChannelTable::kFrequency)->text().endsWith(" MHz"));
    QVERIFY(table->item(0, quarnel::ui::ChannelTable::kFrequency)->text().startsWith("433,"));
    QCOMPARE(w.form.waterfallPanel()->listedChannels().size(), std::size_t{2});
    QVERIFY(w.get<QGroupBox>("GroupBoxEmpfang")->isChecked());
    QVERIFY(w.label("LabelErgebnis")->text().contains(QString::fromUtf8("Gefunden: 2 Kanäle")));
    QVERIFY(!w.get<QProgressBar>("ProgressBarRun")->isVisible());
    QVERIFY(finden->isEnabled() && w.button("ButtonIQConversion")->isEnabled());

    // During the search the bar shows and Stop ends it: after the first block, what was read is
    // listed; before any, nothing is said and the table stays.
    bool wasBarShown = false;
    w.duringRun([&] {
        wasBarShown = w.get<QProgressBar>("ProgressBarRun")->isVisible() && !finden->isEnabled();
        w.duringRun([&] { w.button("ButtonStop")->click(); }); // after the first block
    });
    finden->click();
    QVERIFY(wasBarShown);
    QVERIFY(w.dialogs->messages.isEmpty());
    QVERIFY2(w.label("LabelErgebnis")->text().contains(QString::fromUtf8("Angehalten, gefunden: ")),
             qPrintable(w.label("LabelErgebnis")->text()));
    QVERIFY(!w.button("ButtonStop")->isEnabled() && finden->isEnabled());
    const auto stoppedList = table->channels();
    w.duringRun([&] { w.button("ButtonStop")->click(); }); // before the first block
    finden->click();
    QVERIFY(w.dialogs->messages.isEmpty());
    QCOMPARE(table->channels(), stoppedList);
}

// Where the command line refuses to search, the window does too, with the same German reason
// (in the window's words where the command line names its option), and the table keeps what it
// held: a recording shorter than one FFT of the finder, one whose rate nothing names.
void MainWindowTest::findChannelsRefusesWhereTheCommandLineDoes() {
    struct Case {
        double seconds;
        const char* name;
        const char* reason;
        const char* cliEnd; // what the command line says in place of the window's ending
    };
    const Case cases[] = {
        {0.001, "short_433.92M_250k.cu8", "ist zu kurz, um Kanäle zu finden", ""},
        {0.5, "ohne_rate.cu8", "die Samplerate ist unbekannt", "sie wird mit --rate angegeben."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string input = writeTwoSenders(dir, c.seconds, c.name);
        QProcess cli;
        cli.start(QStringLiteral(QUARNEL_CLI_PATH),
                  {QStringLiteral("--find-channels"), QString::fromStdString(dir.file("found.txt")),
                   QString::fromStdString(input)});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 1);
        const QString cliMessage = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(dir.file("found.txt"))));

        Window w;
        w.dialogs->input = InputChoice{input, quarnel::ui::kAllRecordingsEntry};
        w.button("ButtonOeffnen")->click();
        auto* table = w.get<quarnel::ui::ChannelTable>("TabelleKanaele");
        const quarnel::conversion::ChannelSpec kept{.offsetHz = 1000.0};
        table->setChannels({kept});
        w.dialogs->messages.clear();
        w.button("ButtonKanaeleFinden")->click();
        QCOMPARE(w.dialogs->messages.size(), 1);
        const QString message = w.dialogs->messages.front();
        QVERIFY2(message.contains(QString::fromUtf8(c.reason)), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("--")), qPrintable(message));
        // The same reason, up to the command line's own ending (which names the file once).
        QString shared = *c.cliEnd == 0 ? message : message.section(u';', 0, 0);
        shared.remove(QStringLiteral("Datei %1: ").arg(QString::fromStdString(input)));
        QVERIFY2(cliMessage.contains(shared), qPrintable(cliMessage + " / " + shared));
        QVERIFY(cliMessage.contains(QString::fromUtf8(c.cliEnd)));
        QCOMPARE(table->channels(), std::vector<quarnel::conversion::ChannelSpec>{kept});
        QVERIFY(w.button("ButtonKanaeleFinden")->isEnabled());
    }
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
