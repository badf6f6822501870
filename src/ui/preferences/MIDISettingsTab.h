#pragma once
// The MIDI settings tab: MIDI input and program changes, the connected
// sources, and the note and controller mapping tables, each with an add row
// that learns from the engine. The tab owns only what is typed into the add
// rows; every mapping belongs to the external-control manager, which stores
// each change. A row writes by its mapping's id, so an edit never lands on
// a neighbour after the list changed underneath it. Main thread only.

#include "model/MIDIActionType.h"
#include "ui/preferences/SettingsTabKit.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tv::control {
class ExternalControlManager;
class MIDIEngine;
}  // namespace tv::control

namespace tv::ui {

// What one row shows of a note or controller mapping.
struct MIDIRowValues {
    QUuid id;
    quint8 number = 0;
    qint64 channel = -1;
    model::MIDIActionType action = model::MIDIActionType::take;
    QString target;
    friend bool operator==(const MIDIRowValues&, const MIDIRowValues&) = default;
};

// One mapping: shown until double-clicked, then edited in place; each
// change is written at once through `write`, by the row's id.
class MIDIMappingRow final : public QWidget {
    Q_OBJECT

public:
    using Write = std::function<void(const QUuid& id, const std::function<void(MIDIRowValues&)>& change)>;

    MIDIMappingRow(bool isCC, MIDIRowValues values, Write write, std::function<void(const QUuid&)> remove,
                   SettingsTab& tab);

    void setValues(const MIDIRowValues& values);
    [[nodiscard]] const MIDIRowValues& values() const { return values_; }
    [[nodiscard]] bool isEditing() const { return editor_ != nullptr && editor_->isVisible(); }
    void beginEditing();
    void endEditing();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showValues();
    void buildEditor();

    bool isCC_;
    MIDIRowValues values_;
    Write write_;
    std::function<void(const QUuid&)> remove_;
    SettingsTab& tab_;
    QWidget* display_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* channel_ = nullptr;
    QLabel* action_ = nullptr;
    QLabel* target_ = nullptr;
    QWidget* editor_ = nullptr;  // made at the first edit
    NumberTextField* numberField_ = nullptr;
    QComboBox* channelPicker_ = nullptr;
    QComboBox* actionPicker_ = nullptr;
    QLineEdit* targetField_ = nullptr;
    QLabel* noTarget_ = nullptr;
};

class MIDISettingsTab final : public SettingsTab {
    Q_OBJECT

public:
    MIDISettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                    control::MIDIEngine& engine, QWidget* parent = nullptr);

    // One add row (notes or controllers).
    struct AddRow {
        bool isCC = false;
        QPushButton* learn = nullptr;
        NumberTextField* number = nullptr;
        QComboBox* channel = nullptr;
        QComboBox* action = nullptr;
        QLineEdit* target = nullptr;
        QPushButton* add = nullptr;
        QVBoxLayout* rows = nullptr;
        QHash<QUuid, MIDIMappingRow*> byId;
        QList<QUuid> order;
    };
    [[nodiscard]] AddRow& noteTable() { return notes_; }
    [[nodiscard]] AddRow& ccTable() { return controllers_; }
    [[nodiscard]] MIDIMappingRow* rowFor(bool isCC, const QUuid& id) const;

    void toggleLearn(bool isCC);
    void addMapping(bool isCC);

protected:
    void refresh() override;

private:
    void buildTable(QBoxLayout* column, AddRow& table, const QString& title, const QString& numberHeader);
    void followLearned();
    void syncRows(AddRow& table, const std::vector<MIDIRowValues>& values);
    void writeRow(bool isCC, const QUuid& id, const std::function<void(MIDIRowValues&)>& change);
    void removeRow(bool isCC, const QUuid& id);
    [[nodiscard]] std::vector<MIDIRowValues> rowValues(bool isCC) const;

    Guarded<control::ExternalControlManager> manager_;
    Guarded<control::MIDIEngine> engine_;
    QCheckBox* inputToggle_ = nullptr;
    QCheckBox* programChangeToggle_ = nullptr;
    QLabel* sourcesLine_ = nullptr;
    AddRow notes_;
    AddRow controllers_;
    std::optional<quint8> seenNote_;
    std::optional<quint8> seenCC_;
    int rowsTheme_ = 0;
};

}  // namespace tv::ui
