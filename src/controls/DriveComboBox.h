// A combo box of drive names ("E: Virtual drive (/home/u/discs/one)"), which
// end in a folder path that can be long: the closed box shows the chosen
// name shortened in its middle, so that the drive letter at its start and
// the end of the path stay in sight, and the open list is as wide as its
// widest name, which it shows whole.
#pragma once

#include <QComboBox>

namespace controls {

class DriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // The text the closed box shows at its present width.
    QString DisplayedText() const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace controls
