// The main window's many-channel part: the squelch and the files beside the audio, the channel
// table with its file, the run of every channel into a folder, and the transmissions heard.
#include "ui/unit_Quarnel.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "conversion/channel_report.h"
#include "conversion/file_streams.h"
#include "conversion/found_channels.h"
#include "conversion/multi_channel_run.h"
#include "conversion/tuning.h"
#include "conversion/whole_file.h"
#include "recording_files/info_chunk.h"
#include "ui/channel_table.h"
#include "ui/form_controls.h"
#include "ui/numedit.h"
#include "ui/sound_output.h"
#include "ui/waterfall_panel.h"

namespace quarnel::ui {

namespace {

// The squelch of a many-channel run: none, or opening above each channel's noise floor; a level
// in dB may be typed in instead.
const QStringList kSquelchItems{"aus", "auto"};
// What the closed squelch leaves of a channel's one file: nothing (drop) or silence (mute).
const QStringList kSquelchModusItems{"auslassen", "stumm"};

// A squelch level typed into "Squelch", as --squelch takes it: dB relative to a full-scale
// carrier ("-50", "-47,5", "-47.5 dB"). Empty for anything else.
std::optional<double> squelchLevelOf(QString text) {
    text = text.trimmed();
    if (text.endsWith(QStringLiteral("dB"), Qt::CaseInsensitive)) {
        text.chop(2);
        text = text.trimmed();
    }
    text.replace(u',', u'.');
    bool isNumber = false;
    const double level = QLocale::c().toDouble(text, &isNumber);
    return isNumber && std::isfinite(level) ? std::optional(level) : std::nullopt;
}

// "1 Datei", "2 Dateien".
QString counted(std::size_t count, const char* one, const char* many) {
    return QString::number(count) + u' ' + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

// The squelch and what a many-channel run writes, the channel table and the transmissions heard.
void TQuarnelForm::createChannelControls() {
    createSquelchGroup();
    createChannelTableGroup();
    createTransmissionsGroup();
}

// "Squelch und Dateien": the squelch and what a many-channel run writes beside its files.
void TQuarnelForm::createSquelchGroup() {
    GroupBoxSquelch = new QGroupBox(QStringLiteral("Squelch und Dateien"), this);
    GroupBoxSquelch->setObjectName(QStringLiteral("GroupBoxSquelch"));
    GroupBoxSquelch->setToolTip(QString::fromUtf8("gilt für die Kanäle der Tabelle"));
    QWidget* squelch = GroupBoxSquelch;
    LabelSquelch = placeLabel(squelch, "LabelSquelch", 0, 0, 44, 13, "Squelch");
    ComboBoxSquelch = placeCombo(squelch, "ComboBoxSquelch", 0, 0, 68, 21, kSquelchItems);
    ComboBoxSquelch->setToolTip(lines(
        {"nur mit Kanälen in der Tabelle:", "auto: jede Übertragung, Rauschen dazwischen entfällt",
         "oder ein Pegel in dB, bezogen auf einen voll ausgesteuerten Träger, z. B. -50"}));
    LabelAbstand = placeLabel(squelch, "LabelAbstand", 0, 0, 60, 13, "Abstand dB");
    SpinAbstand = placeSpin(squelch, "SpinAbstand", 3.0, 40.0, 8.0, 1, 1.0);
    SpinAbstand->setToolTip(QString::fromUtf8(
        "auto: so weit über dem Rauschen des Kanals öffnet der Squelch (3 ... 40 dB)"));
    LabelNachlauf = placeLabel(squelch, "LabelNachlauf", 0, 0, 60, 13, "Nachlauf s");
    SpinNachlauf = placeSpin(squelch, "SpinNachlauf", 0.0, 10.0, 0.5, 2, 0.1);
    SpinNachlauf->setToolTip(
        QString::fromUtf8("so lange bleibt der Squelch nach dem Signal offen"));
    LabelMindestlaenge = placeLabel(squelch, "LabelMindestlaenge", 0, 0, 80, 13, "Mindestlänge s");
    SpinMindestlaenge = placeSpin(squelch, "SpinMindestlaenge", 0.0, 10.0, 0.2, 2, 0.1);
    SpinMindestlaenge->setToolTip(QString::fromUtf8("kürzere Signale zählen nicht"));
    CheckBoxEinzeln = place<QCheckBox>(squelch, "CheckBoxEinzeln", 0, 0, 100, 17);
    CheckBoxEinzeln->setText(QStringLiteral("einzeln speichern"));
    CheckBoxEinzeln->setToolTip(QString::fromUtf8("jede Übertragung als eigene Datei"));
    CheckBoxEinzeln->setEnabled(false);
    LabelVorlauf = placeLabel(squelch, "LabelVorlauf", 0, 0, 60, 13, "Vorlauf s");
    SpinVorlauf = placeSpin(squelch, "SpinVorlauf", 0.0, 2.0, 0.2, 2, 0.1);
    SpinVorlauf->setToolTip(
        QString::fromUtf8("mit \"einzeln speichern\": so viel Audio vor jeder Übertragung"));
    LabelSquelchModus = placeLabel(squelch, "LabelSquelchModus", 0, 0, 86, 13, "Squelch zu");
    ComboBoxSquelchModus =
        placeCombo(squelch, "ComboBoxSquelchModus", 0, 0, 86, 21, kSquelchModusItems);
    ComboBoxSquelchModus->setToolTip(
        lines({"ohne \"einzeln speichern\": was vom geschlossenen Squelch bleibt",
               "auslassen: nur die Übertragungen; stumm: Stille, die Datei behält die Länge"}));
    CheckBoxBericht = place<QCheckBox>(squelch, "CheckBoxBericht", 0, 0, 100, 17);
    CheckBoxBericht->setText(QStringLiteral("Bericht (JSON)"));
    CheckBoxBericht->setToolTip(QString::fromUtf8(
        "<Aufnahme>_bericht.json neben den Dateien: wer wann wie laut zu hören war"));
    CheckBoxAnnotationen = place<QCheckBox>(squelch, "CheckBoxAnnotationen", 0, 0, 100, 17);
    CheckBoxAnnotationen->setText(QStringLiteral("SigMF-Annotationen"));
    CheckBoxAnnotationen->setToolTip(QString::fromUtf8(
        "<Aufnahme>.sigmf-meta neben den Dateien: eine Annotation je Übertragung"));
    CheckBoxAktivitaet = place<QCheckBox>(squelch, "CheckBoxAktivitaet", 0, 0, 100, 17);
    CheckBoxAktivitaet->setText(QString::fromUtf8("Aktivitätskarte (PNG)"));
    CheckBoxAktivitaet->setToolTip(QString::fromUtf8(
        "<Aufnahme>_aktivitaet.png neben den Dateien: der Wasserfall mit jeder Übertragung"));
    auto* squelchGrid = new QGridLayout(squelch);
    const std::pair<QWidget*, QWidget*> squelchRows[] = {{LabelSquelch, ComboBoxSquelch},
                                                         {LabelAbstand, SpinAbstand},
                                                         {LabelNachlauf, SpinNachlauf},
                                                         {LabelMindestlaenge, SpinMindestlaenge},
                                                         {CheckBoxEinzeln, nullptr},
                                                         {LabelVorlauf, SpinVorlauf},
                                                         {LabelSquelchModus, ComboBoxSquelchModus},
                                                         {CheckBoxBericht, nullptr},
                                                         {CheckBoxAnnotationen, nullptr},
                                                         {CheckBoxAktivitaet, nullptr}};
    int row = 0;
    for (const auto& [left, right] : squelchRows) {
        squelchGrid->addWidget(left, row, 0, 1, right == nullptr ? 2 : 1);
        if (right != nullptr) {
            squelchGrid->addWidget(right, row, 1);
        }
        ++row;
    }
    squelchGrid->setRowStretch(row, 1);
}

// "Kanäle": the table and its buttons.
void TQuarnelForm::createChannelTableGroup() {
    GroupBoxKanaele = new QGroupBox(QString::fromUtf8("Kanäle"), this);
    GroupBoxKanaele->setObjectName(QStringLiteral("GroupBoxKanaele"));
    TabelleKanaele = new ChannelTable(GroupBoxKanaele);
    TabelleKanaele->setObjectName(QStringLiteral("TabelleKanaele"));
    TabelleKanaele->setToolTip(lines(
        {"Strg+Klick in den Wasserfall: ein Kanal mehr (Mode und Bandbreite von \"Empfang\");",
         "Doppelklick auf eine Zelle ändert sie; Start wandelt dann alle Kanäle in einem "
         "Lauf in einen Ordner"}));
    ButtonKanalEntfernen = new QPushButton(QStringLiteral("Entfernen"), GroupBoxKanaele);
    ButtonKanalEntfernen->setObjectName(QStringLiteral("ButtonKanalEntfernen"));
    ButtonKanalEntfernen->setToolTip(
        QString::fromUtf8("den gewählten Kanal aus der Tabelle nehmen"));
    ButtonKanaeleLaden = new QPushButton(QString::fromUtf8("Laden..."), GroupBoxKanaele);
    ButtonKanaeleLaden->setObjectName(QStringLiteral("ButtonKanaeleLaden"));
    ButtonKanaeleLaden->setToolTip(
        QString::fromUtf8("eine Kanaldatei laden (wie quarnel-cli --channels sie liest)"));
    ButtonKanaeleSpeichern = new QPushButton(QString::fromUtf8("Speichern..."), GroupBoxKanaele);
    ButtonKanaeleSpeichern->setObjectName(QStringLiteral("ButtonKanaeleSpeichern"));
    ButtonKanaeleSpeichern->setToolTip(
        QString::fromUtf8("die Tabelle als Kanaldatei speichern (für quarnel-cli --channels)"));
    ButtonKanaeleFinden = new QPushButton(QString::fromUtf8("Kanäle finden"), GroupBoxKanaele);
    ButtonKanaeleFinden->setObjectName(QStringLiteral("ButtonKanaeleFinden"));
    ButtonKanaeleFinden->setToolTip(
        lines({"jede Aussendung der geöffneten Aufnahme finden und in die Tabelle übernehmen",
               "(dieselbe Liste wie quarnel-cli --find-channels; Störlinien bleiben draußen)"}));
    ButtonKanaeleFinden->setEnabled(false); // until a recording is open
    LabelRaster = new QLabel(QStringLiteral("Raster kHz"), GroupBoxKanaele);
    LabelRaster->setObjectName(QStringLiteral("LabelRaster"));
    SpinRaster = placeSpin(GroupBoxKanaele, "SpinRaster", 0.0, 1000.0, 1.0, 3, 0.5);
    SpinRaster->setToolTip(QString::fromUtf8(
        "Strg+Klick rastet auf Vielfache davon ein (die Frequenz, wo die Mitte bekannt ist, "
        "sonst die Ablage); 0: ohne Raster"));
    auto* kanalButtons = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ButtonKanalEntfernen, ButtonKanaeleLaden, ButtonKanaeleSpeichern, ButtonKanaeleFinden,
             LabelRaster, SpinRaster}) {
        kanalButtons->addWidget(widget);
    }
    kanalButtons->addStretch(1);
    auto* kanalLayout = new QVBoxLayout(GroupBoxKanaele);
    kanalLayout->addWidget(TabelleKanaele, 1);
    kanalLayout->addLayout(kanalButtons);
}

// "Übertragungen": what the last channel run heard.
void TQuarnelForm::createTransmissionsGroup() {
    GroupBoxGehoert = new QGroupBox(QString::fromUtf8("Übertragungen"), this);
    GroupBoxGehoert->setObjectName(QStringLiteral("GroupBoxGehoert"));
    TabelleUebertragungen = new QTableWidget(0, 7, GroupBoxGehoert);
    TabelleUebertragungen->setObjectName(QStringLiteral("TabelleUebertragungen"));
    TabelleUebertragungen->setHorizontalHeaderLabels(
        {QStringLiteral("Kanal"), QStringLiteral("Start"), QStringLiteral("Dauer s"),
         QStringLiteral("Pegel dB"), QStringLiteral("SNR dB"), QString::fromUtf8("übersteuert"),
         QStringLiteral("Datei")});
    TabelleUebertragungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TabelleUebertragungen->setSelectionBehavior(QAbstractItemView::SelectRows);
    TabelleUebertragungen->setSelectionMode(QAbstractItemView::SingleSelection);
    TabelleUebertragungen->horizontalHeader()->setStretchLastSection(true);
    TabelleUebertragungen->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    TabelleUebertragungen->setToolTip(
        lines({"was der letzte Lauf der Kanäle gehört hat;",
               "eine Zeile wählen zeigt die Übertragung im Wasserfall"}));
    auto* gehoertLayout = new QVBoxLayout(GroupBoxGehoert);
    gehoertLayout->addWidget(TabelleUebertragungen);
}

// A place in the waterfall on the channel raster ("Raster kHz"; 0: as clicked).
double TQuarnelForm::snappedToRaster(double hertz) const {
    const double rasterHz = SpinRaster->value() * 1000.0;
    return rasterHz > 0 ? std::round(hertz / rasterHz) * rasterHz : hertz;
}

// A Ctrl-click adds that place to the channel table, snapped to the raster, with the mode and
// bandwidth shown now; the tuned channel stays where it is. Where the centre is known the
// channel is its frequency, else its offset.
void TQuarnelForm::WaterfallChannelAdded(double offsetHz) {
    const auto mode = state_->settings.outputMode;
    if (!GroupBoxEmpfang->isEnabled() || !conversion::isDemodulatingMode(mode)) {
        return;
    }
    GroupBoxEmpfang->setChecked(true); // the table belongs to the tuned path
    conversion::ChannelSpec channel;
    if (const auto centre = knownCentreHz()) {
        channel.frequencyHz = snappedToRaster(*centre + offsetHz);
    } else {
        channel.offsetHz = snappedToRaster(offsetHz);
    }
    channel.mode = mode;
    channel.bandwidthHz = NumEditBandbreite->Wert() * 1000.0;
    channel.origin = "Kanal " + conversion::channelSpecText(channel);
    TabelleKanaele->addChannel(channel);
}

void TQuarnelForm::ButtonKanalEntfernenClick() {
    TabelleKanaele->removeSelected();
}

// A channel file replaces the table; one that cannot be read leaves it as it was.
void TQuarnelForm::ButtonKanaeleLadenClick() {
    const auto path = dialogs_->openChannelFile(channelFilePath_);
    if (!path) {
        return;
    }
    auto read = conversion::readChannelFile(*path);
    if (const auto* problem = std::get_if<conversion::ChannelProblem>(&read)) {
        showMessage(problem->message);
        return;
    }
    channelFilePath_ = *path;
    TabelleKanaele->setChannels(std::get<std::vector<conversion::ChannelSpec>>(std::move(read)));
}

void TQuarnelForm::ButtonKanaeleSpeichernClick() {
    if (TabelleKanaele->channels().empty()) {
        showMessage("Die Tabelle enthält keinen Kanal.");
        return;
    }
    const auto path = dialogs_->saveChannelFile(channelFilePath_);
    if (!path) {
        return;
    }
    // The recording is never replaced, whatever name the dialog was given.
    std::error_code error;
    if (openedInput_ && std::filesystem::equivalent(*path, openedInput_->path, error)) {
        showMessage(*path + " ist die geöffnete Aufnahme; sie wird nicht ersetzt.");
        return;
    }
    const std::string text =
        "# Quarnel: Kanäle (FREQUENZ:MODUS:BANDBREITE=NAME)\n" + TabelleKanaele->fileText();
    // Whole or not at all, as the command line writes its report.
    if (const int error = conversion::replaceFile(*path, text); error != 0) {
        showMessage("Kanaldatei " + *path + " kann nicht geschrieben werden. " +
                    conversion::systemReason(error));
        return;
    }
    channelFilePath_ = *path;
}

// The opened recording searched in one pass, with the progress of a run and Stop: what it holds
// replaces the table (and so the marks in the waterfall), as --find-channels lists it.
void TQuarnelForm::ButtonKanaeleFindenClick() {
    if (state_->isRunning || !openedInput_) {
        return;
    }
    conversion::WaterfallRequest request;
    request.inputPath = openedInput_->path;
    request.kind = inputKindOf(state_->isSigned8Input, openedInput_->filterIndex);
    request.rateText = state_->headerlessRateText;
    // A rate the recording does not name would be a guess that misplaces every channel: only
    // the Complex16s input takes the field's, as the command line takes --rate.
    request.rateTextUse = conversion::RateTextUse::HeaderlessOnly;
    request.rateHint = "Kanäle findet das Fenster erst, wenn der Dateiname sie nennt (z. B. "
                       "aufnahme_433.92M_250k.cu8).";
    request.look.centreFrequencyHz = knownCentreHz();
    request.isDrawing = false;
    request.host = this;
    // The blocks counted for the bar are the input's, as a conversion reads them.
    inputFacts_ = inspectChosenInput(*state_, *openedInput_, nullptr);

    stopListening(); // one reader of the recording at a time
    state_->isRunning = true;
    state_->stopRequested = false;
    setRunning(true);
    setWorking(true);
    conversion::ChannelSearch search;
    try {
        search = conversion::findChannels(request, [this] {
            processPendingMessages();
            return state_->stopRequested;
        });
    } catch (const std::exception& error) {
        search.message = std::string("Die Kanalsuche ist fehlgeschlagen: ") + error.what();
    }
    const bool wasStopped = state_->stopRequested;
    state_->stopRequested = false;
    setWorking(false);
    state_->isRunning = false;
    setRunning(false);
    if (!search.found) {
        if (!wasStopped) { // stopped before a whole FFT was read: nothing to tell
            showMessage(search.message);
        }
        return;
    }
    TabelleKanaele->setChannels(search.found->channels);
    if (GroupBoxEmpfang->isEnabled()) {
        GroupBoxEmpfang->setChecked(true); // the table belongs to the tuned path, as a Ctrl-click
    }
    resultPath_.clear(); // the line now tells what was found in the opened recording
    foundText_ = (wasStopped ? QString::fromUtf8("Angehalten, gefunden: ")
                             : QString::fromUtf8("Gefunden: ")) +
                 QString::fromStdString(conversion::channelCountText(*search.found));
    showResult();
    if (isCloseRequested_) {
        isCloseRequested_ = false;
        close();
    }
}

// Each channel where the run receives it (beside the carrier for a sideband), labelled with its
// name, else its frequency as the table shows it.
void TQuarnelForm::showListOnWaterfall() {
    std::vector<ListedChannelMark> marks;
    const auto centre = knownCentreHz();
    for (const conversion::ChannelSpec& channel : TabelleKanaele->channels()) {
        if (channel.frequencyHz && !centre) {
            continue; // its place in the band is not known
        }
        const double carrier =
            channel.frequencyHz ? *channel.frequencyHz - *centre : channel.offsetHz.value_or(0.0);
        const auto mode = channel.mode.value_or(state_->settings.outputMode);
        const double bandwidth =
            channel.bandwidthHz.value_or(state_->settings.tuning.bandwidthHz.value_or(
                conversion::defaultBandwidthHz(conversion::modeIndex(mode))));
        const double half = bandwidth / 2;
        const double middle = mode == conversion::OutputMode::USB   ? carrier + half
                              : mode == conversion::OutputMode::LSB ? carrier - half
                                                                    : carrier;
        // Its name, else the frequency as the table shows it without the zeros past the kHz.
        QString label = QString::fromStdString(channel.label);
        if (label.isEmpty()) {
            label = frequencyCellText(channel, centre).section(u' ', 0, 0);
            while (label.endsWith(u'0') && label.size() - label.indexOf(u',') > 4) {
                label.chop(1);
            }
        }
        marks.push_back({pictures::ChannelMark{middle, bandwidth}, label});
    }
    waterfallPanel_->setListedChannels(std::move(marks));
}

// "einzeln speichern" needs a squelch; what the closed squelch leaves matters only without it.
void TQuarnelForm::ComboBoxSquelchChange() {
    const auto squelch = squelchChoice();
    const bool hasSquelch = squelch && squelch->kind != conversion::SquelchKind::Off;
    CheckBoxEinzeln->setEnabled(hasSquelch);
    const bool isModusUsed = hasSquelch && !squelch->isSplit && GroupBoxEmpfang->isEnabled() &&
                             GroupBoxEmpfang->isChecked() && !isRunning_;
    LabelSquelchModus->setEnabled(isModusUsed);
    ComboBoxSquelchModus->setEnabled(isModusUsed);
    // Each field where it acts: the margin with auto, hang and minimum length with any squelch,
    // the pre-roll with a file per transmission.
    const bool isAuto = squelch && squelch->kind == conversion::SquelchKind::Auto;
    for (QWidget* widget :
         {static_cast<QWidget*>(LabelAbstand), static_cast<QWidget*>(SpinAbstand)}) {
        widget->setEnabled(isAuto);
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(LabelNachlauf), static_cast<QWidget*>(SpinNachlauf),
          static_cast<QWidget*>(LabelMindestlaenge), static_cast<QWidget*>(SpinMindestlaenge)}) {
        widget->setEnabled(hasSquelch);
    }
    const bool isSplit = hasSquelch && squelch->isSplit;
    LabelVorlauf->setEnabled(isSplit);
    SpinVorlauf->setEnabled(isSplit);
}

std::optional<conversion::SquelchChoice> TQuarnelForm::squelchChoice() const {
    conversion::SquelchChoice choice;
    const int index = selectedIndex(ComboBoxSquelch);
    if (index == 1) {
        choice.kind = conversion::SquelchKind::Auto;
    } else if (index != 0) {
        const auto level = squelchLevelOf(ComboBoxSquelch->currentText());
        if (!level) {
            return std::nullopt;
        }
        choice.kind = conversion::SquelchKind::Level;
        choice.levelDb = *level;
    }
    choice.openAboveFloorDb = SpinAbstand->value();
    choice.hangSeconds = SpinNachlauf->value();
    choice.minSeconds = SpinMindestlaenge->value();
    choice.preRollSeconds = SpinVorlauf->value();
    if (choice.kind != conversion::SquelchKind::Off) {
        choice.isSplit = CheckBoxEinzeln->isChecked();
        choice.closed = selectedIndex(ComboBoxSquelchModus) == 1 ? conversion::ClosedSquelch::Mute
                                                                 : conversion::ClosedSquelch::Drop;
    }
    return choice;
}

// The list counts where the tuned path does: "Empfang" checked in a demodulating mode. Otherwise
// the start converts as it always has.
bool TQuarnelForm::isChannelListRun() const {
    return !TabelleKanaele->channels().empty() && GroupBoxEmpfang->isChecked() &&
           conversion::isDemodulatingMode(state_->settings.outputMode);
}

conversion::RunOutcome TQuarnelForm::runChannelList() {
    if (state_->isRunning) {
        return conversion::RunOutcome::Cancelled;
    }
    // A squelch the run cannot take is refused before any dialog.
    const auto squelch = squelchChoice();
    if (!squelch) {
        showMessage("Squelch \"" + ComboBoxSquelch->currentText().trimmed().toStdString() +
                    "\" ist weder aus, auto noch ein Pegel in dB (z. B. -50).");
        return conversion::RunOutcome::Refused;
    }
    DialogMemory& memory = state_->dialogs;
    const auto input = chooseInput(memory.openDialogFilterIndex, memory.openDialogFileName);
    if (!input) {
        return conversion::RunOutcome::Cancelled;
    }
    memory.openDialogFilterIndex = input->filterIndex;
    memory.openDialogFileName = input->path;
    const std::string startFolder =
        channelFolder_.empty()
            ? QFileInfo(QString::fromStdString(input->path)).absolutePath().toStdString()
            : channelFolder_;
    const auto folder = dialogs_->folder(startFolder);
    if (!folder) {
        return conversion::RunOutcome::Cancelled;
    }
    channelFolder_ = *folder;
    runOutputPath_ = *folder;

    conversion::MultiChannelRequest request;
    request.input.inputPath = input->path;
    request.input.inputKind = inputKindOf(state_->isSigned8Input, input->filterIndex);
    request.input.rateText = state_->headerlessRateText;
    request.input.decimalSeparator = state_->decimalSeparator;
    request.input.isAnyWavFormat = input->filterIndex == kAllRecordingsEntry;
    request.input.rateTextUse = conversion::RateTextUse::Fallback;
    if (NumEditMitte->Wert() > 0.0) { // the centre typed or shown; 0: unknown
        request.input.centreHz =
            static_cast<std::uint64_t>(std::llround(NumEditMitte->Wert() * 1000));
    }
    request.channels = TabelleKanaele->channels();
    request.squelch = *squelch;
    request.outputDirectory = *folder;
    // Every file beside the audio is named before anything is read, each where no file is: never
    // the recording, its description or another output of the run.
    const std::string stem =
        QFileInfo(QString::fromStdString(input->path)).completeBaseName().toStdString();
    BesidePaths beside;
    if (CheckBoxAktivitaet->isChecked()) {
        request.activityMapPath = freePathBeside(*folder, stem, "_aktivitaet.png");
    }
    if (CheckBoxAnnotationen->isChecked()) {
        beside.annotations = freePathBeside(*folder, stem, ".sigmf-meta");
    }
    if (CheckBoxBericht->isChecked()) {
        beside.report = freePathBeside(*folder, stem, "_bericht.json");
    }

    stopListening(); // one reader of the recording at a time
    state_->isRunning = true;
    setRunning(true);
    const auto started = std::chrono::steady_clock::now();
    lastChannelRun_ =
        conversion::runChannels(request, state_->settings, *this, state_->stopRequested);
    state_->isRunning = false;
    setRunning(false);
    writeBesideFiles(
        request, beside,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    showHeard(request.squelch.kind != conversion::SquelchKind::Off);
    return lastChannelRun_->outcome;
}

// As the command line writes them after its run: the annotations, the activity map, the report
// (whose exit status is the run's), each named after the recording, never over another file.
void TQuarnelForm::writeBesideFiles(const conversion::MultiChannelRequest& request,
                                    const BesidePaths& paths, double seconds) {
    const conversion::MultiChannelResult& result = *lastChannelRun_;
    const bool hasRun =
        result.outcome == conversion::RunOutcome::Completed ||
        result.outcome == conversion::RunOutcome::Stopped ||
        (result.outcome == conversion::RunOutcome::Failed && !result.channels.empty());
    if (!hasRun) {
        return;
    }
    const std::string& input = request.input.inputPath;
    const std::string stem =
        QFileInfo(QString::fromStdString(input)).completeBaseName().toStdString();
    // A name some other program took during the run is left to it: the next free one instead.
    const auto stillFree = [&](const std::string& path, const char* ending) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error))
                   ? freePathBeside(request.outputDirectory, stem, ending)
                   : path;
    };
    int status = result.outcome == conversion::RunOutcome::Failed ? 1 : 0;
    const auto report = [&](const std::string& problem) {
        if (!problem.empty()) {
            showMessage(problem);
            status = 1;
        }
    };
    if (paths.annotations) {
        report(conversion::writeAnnotations(stillFree(*paths.annotations, ".sigmf-meta"), input,
                                            result));
    }
    if (request.activityMapPath) {
        report(conversion::writeActivityMap(*request.activityMapPath, result));
    }
    if (paths.report) {
        report(conversion::writeChannelReport(stillFree(*paths.report, "_bericht.json"), input,
                                              result, status, seconds, result.message));
    }
}

// The transmissions of the last many-channel run in the table, each with the samples of its audio
// that hit a rail, and the result line's counts.
void TQuarnelForm::showHeard(bool hasSquelch) {
    const conversion::MultiChannelResult& result = *lastChannelRun_;
    const QSignalBlocker block(TabelleUebertragungen);
    TabelleUebertragungen->clearContents();
    TabelleUebertragungen->setRowCount(static_cast<int>(result.transmissions.size()));
    for (std::size_t row = 0; row < result.transmissions.size(); ++row) {
        const conversion::Transmission& transmission = result.transmissions[row];
        const QString start =
            result.start ? QString::fromStdString(recording_files::isoStartText(
                               *result.start, transmission.startSeconds))
                         : QStringLiteral("+%1 s").arg(decimalComma(transmission.startSeconds, 3));
        const QString level =
            transmission.hasLevels ? decimalComma(transmission.meanDb, 1) : QString();
        const QString snr =
            transmission.hasLevels ? decimalComma(transmission.snrDb, 1) : QString();
        const QString clippedText = QString::number(transmission.clippedSamples);
        const QString texts[] = {QString::fromStdString(transmission.label.empty()
                                                            ? transmission.frequencyText
                                                            : transmission.label),
                                 start,
                                 decimalComma(transmission.durationSeconds, 2),
                                 level,
                                 snr,
                                 clippedText,
                                 QFileInfo(QString::fromStdString(transmission.file)).fileName()};
        for (int column = 0; column < 7; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            if (column == 6) {
                item->setToolTip(QString::fromStdString(transmission.file));
            }
            TabelleUebertragungen->setItem(static_cast<int>(row), column, item);
        }
    }
    TabelleUebertragungen->resizeColumnsToContents();
    waterfallPanel_->setOutline(std::nullopt);
    QStringList counts;
    if (hasSquelch) {
        counts << counted(result.transmissions.size(), "Übertragung", "Übertragungen");
    }
    counts << counted(result.files.size(), "Datei", "Dateien");
    if (result.clippedSamples > 0) {
        counts << QString::fromUtf8("%1 übersteuert")
                      .arg(counted(result.clippedSamples, "Sample", "Samples"));
    }
    channelFilesText_ = counts.join(QStringLiteral(", "));
}

// The chosen transmission outlined in the waterfall: its channel's band over its time.
void TQuarnelForm::TabelleUebertragungenSelect() {
    const int row = TabelleUebertragungen->currentRow();
    if (!lastChannelRun_ || row < 0 ||
        row >= static_cast<int>(lastChannelRun_->transmissions.size()) ||
        TabelleUebertragungen->selectedItems().isEmpty()) {
        waterfallPanel_->setOutline(std::nullopt);
        return;
    }
    const conversion::Transmission& transmission =
        lastChannelRun_->transmissions[static_cast<std::size_t>(row)];
    const conversion::PlannedChannel& channel = lastChannelRun_->channels[transmission.channel];
    waterfallPanel_->setOutline(
        WaterfallPanel::Outline{channel.lowerEdgeHz, channel.upperEdgeHz, transmission.startSeconds,
                                transmission.startSeconds + transmission.durationSeconds});
    waterfallPanel_->show();
}

} // namespace quarnel::ui
