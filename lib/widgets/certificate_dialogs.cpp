/*
 * Implements the two certificate dialogs: a form that creates one signing certificate through a
 * CertificateSource, and a manager that lists, creates and deletes the stored ones. The manager
 * reads the list as soon as it is built and shows one of three stacked pages: loading, empty or
 * the list of tiles. Its Create button awaits CreateCertificateDialog::ask, and a confirmed tile
 * deletion awaits the source's remove; both then read the list again. Every coroutine holds a
 * QPointer to its dialog and checks it after each co_await, because the dialog can be destroyed
 * while the work runs.
 */
#include "widgets/certificate_dialogs.h"

#include "services/platform_words.h"
#include "widgets/app_toast.h"
#include "widgets/certificate_tile.h"
#include "widgets/dialog_result.h"
#include "widgets/icons.h"
#include "widgets/spinning_indicator.h"
#include "widgets/start_detached.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace papyrion {

namespace {

// The creation form's content is fixed to this width; the form's rows and the notice box wrap
// within it.
constexpr int createContentWidth = 460;
// The stacked pages are fixed to this size, so switching between the loading, empty and list pages
// leaves the dialog's size unchanged.
constexpr QSize listContentSize(540, 400);
constexpr int emptyTextWidth = 360;

// The box under the creation form that says what a self-signed certificate does and does not
// prove.
QFrame *selfSignedNotice()
{
    // The ID selector in the style sheet matches only this object name, so the icon and text
    // labels inside the box get no background or border of their own.
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("selfSignedNotice"));
    box->setStyleSheet(QStringLiteral("#selfSignedNotice { background: %1; border: 1px solid %2;"
                                      " border-radius: 9px; }")
                           .arg(QColor::fromRgba(theme::surfaceContainerHigh).name(),
                               QColor::fromRgba(theme::outlineVariant).name()));
    auto *icon = new QLabel;
    icon->setPixmap(icons::pixmap(QStringLiteral("info_outline"), 17,
        QColor::fromRgba(theme::primary), box->devicePixelRatioF()));
    icon->setFixedSize(17, 17);
    QLabel *text = smallText(
        QStringLiteral("This is a self-signed certificate. It proves the document has not changed "
                       "since you signed it, and readers will show the signature as valid but "
                       "untrusted, because no authority vouches for who you are."),
        QStringLiteral("selfSignedText"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Top alignment keeps the icon beside the first line when the text wraps onto several lines.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return box;
}

// The failure's sentence without the "Exception: " that some layers put in front of it.
QString failureText(const std::exception &failure)
{
    // For example, "Exception: The store is locked" becomes "The store is locked". Only one
    // leading prefix is removed, and text without it is returned unchanged.
    QString text = QString::fromUtf8(failure.what());
    const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

} // namespace

// ---- CreateCertificateDialog ----

CreateCertificateDialog::CreateCertificateDialog(QWidget *parent, CertificateSource source)
    : QDialog(parent)
    , _source(std::move(source))
{
    // The same heading serves as the window title and as the title shown inside the dialog.
    const QString heading = QStringLiteral("Create a signing certificate");
    setObjectName(QStringLiteral("createCertificateDialog"));
    setWindowTitle(heading);
    setModal(true);

    _name = new QLineEdit;
    _name->setObjectName(QStringLiteral("nameField"));
    _name->setAccessibleName(QStringLiteral("Signer name"));
    _organisation = new QLineEdit;
    _organisation->setObjectName(QStringLiteral("organisationField"));
    _organisation->setAccessibleName(QStringLiteral("Organisation (optional)"));
    _email = new QLineEdit;
    _email->setObjectName(QStringLiteral("emailField"));
    _email->setAccessibleName(QStringLiteral("Email (optional)"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    _validity = new QLabel;
    _validity->setObjectName(QStringLiteral("validityLine"));
    _years = new QSlider(Qt::Horizontal);
    _years->setObjectName(QStringLiteral("yearsSlider"));
    _years->setAccessibleName(QStringLiteral("Validity in years"));
    // The slider spans 1 to 10 years, one year per step or page. With daysPerYear, 10 years
    // becomes 3650 days in _create.
    _years->setRange(1, 10);
    _years->setSingleStep(1);
    _years->setPageStep(1);
    _years->setTickInterval(1);
    _years->setValue(defaultYears);
    _yearsValue = new QLabel;
    _yearsValue->setObjectName(QStringLiteral("yearsValue"));
    // Reserves the width of the widest value, "10", so the slider does not shift when the number
    // goes from one digit to two.
    _yearsValue->setMinimumWidth(
        _yearsValue->fontMetrics().horizontalAdvance(QStringLiteral("10")));
    _yearsValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(10);
    sliderRow->addWidget(_years, 1);
    sliderRow->addWidget(_yearsValue);

    _addToKeychain = new QCheckBox(QStringLiteral("Add to my ") + identityStoreWord());
    _addToKeychain->setObjectName(QStringLiteral("addToStoreBox"));
    // Adding the certificate to the store is on unless the user turns it off.
    _addToKeychain->setChecked(true);
    QLabel *benefit = smallText(identityStoreBenefit(), QStringLiteral("addToStoreSubtitle"));
    // The indent of 26 places the subtitle under the check box's text rather than under its
    // indicator.
    benefit->setIndent(26); // under the check box's text, past its indicator

    _error = errorLine();

    auto *content = new QWidget;
    content->setFixedWidth(createContentWidth);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(fieldCaption(_name, QStringLiteral("Signer name")));
    layout->addWidget(_name);
    layout->addWidget(smallText(QStringLiteral("Shown as the signer on every document you sign."),
        QStringLiteral("nameHint")));
    layout->addSpacing(6);
    layout->addWidget(fieldCaption(_organisation, QStringLiteral("Organisation (optional)")));
    layout->addWidget(_organisation);
    layout->addSpacing(6);
    layout->addWidget(fieldCaption(_email, QStringLiteral("Email (optional)")));
    layout->addWidget(_email);
    layout->addSpacing(10);
    layout->addWidget(_validity);
    layout->addLayout(sliderRow);
    layout->addSpacing(6);
    layout->addWidget(_addToKeychain);
    layout->addWidget(benefit);
    layout->addSpacing(8);
    layout->addWidget(selfSignedNotice());
    layout->addWidget(_error);

    // The helper returns the confirm button. _cancel is looked up by the name cancelButton, and
    // _setBusy disables whatever is found there.
    _createButton = layOutOptionDialog(this, dialogTitle(heading), content,
        QStringLiteral("Create"), QStringLiteral("createButton"));
    _cancel = findChild<QPushButton *>(QStringLiteral("cancelButton"));
    // The spinner is a child of the Create button, so _setBusy positions it in the button's
    // coordinates.
    _spinner = new SpinningIndicator(16, 2, _createButton);
    _spinner->setObjectName(QStringLiteral("createSpinner"));
    _spinner->hide();

    // Keeps the validity sentence and the number beside the slider in step with the slider's
    // value.
    const auto showYears = [this](int years) {
        _validity->setText(validityText(years));
        _yearsValue->setText(QString::number(years));
    };
    connect(_years, &QSlider::valueChanged, this, showYears);
    // startDetached runs _create without waiting for it. A second click while it runs returns at
    // once through _busy.
    connect(_createButton, &QPushButton::clicked, this, [this] { startDetached(_create()); });

    // The slider's value was set before this connection existed, so the labels are filled here
    // once; otherwise they would stay empty until the first move.
    showYears(_years->value());
    _name->setFocus();
}

CreateCertificateDialog::~CreateCertificateDialog() = default;

QString CreateCertificateDialog::validityText(int years)
{
    // For example, 1 gives "Valid for 1 year" and 3 gives "Valid for 3 years".
    return QStringLiteral("Valid for %1 %2")
        .arg(years)
        .arg(years == 1 ? QStringLiteral("year") : QStringLiteral("years"));
}

QCoro::Task<std::optional<SigningCertificate>> CreateCertificateDialog::ask(
    QWidget *parent, CertificateSource source)
{
    // Watches parent, so that a parent destroyed during the wait yields no certificate.
    const QPointer<QWidget> owner(parent);
    const QPointer<CreateCertificateDialog> dialog
        = new CreateCertificateDialog(parent, std::move(source));
    QCoro::Task<int> asking = awaitDialog(dialog);
    // The dialog's result code is not used. Success is told by certificate() alone, which _create
    // sets just before accepting.
    co_await asking;
    std::optional<SigningCertificate> created;
    if (owner && dialog)
        created = dialog->certificate();
    // Deleting a QPointer that is already null does nothing, so this is correct whether or not the
    // dialog still exists.
    delete dialog;
    co_return created;
}

QString CreateCertificateDialog::error() const
{
    // A hidden error line counts as no error, even if it still holds text.
    return _error->isHidden() ? QString() : _error->text();
}

void CreateCertificateDialog::_showError(const QString &message)
{
    _error->setText(message);
    // An empty message hides the line, so _showError(QString()) clears the error.
    _error->setVisible(!message.isEmpty());
}

void CreateCertificateDialog::_setBusy(bool busy)
{
    _busy = busy;
    // With every field and both buttons disabled, and reject() refusing while busy, the dialog
    // cannot be changed or closed while the certificate is being made.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             _name, _organisation, _email, _years, _addToKeychain, _cancel, _createButton})
        widget->setEnabled(!busy);
    if (busy) {
        // The button keeps its size while the spinner stands in for its label.
        _createButton->setFixedSize(_createButton->size());
        _createButton->setText(QString());
        // Centres the spinner over the button. For example, a 100 by 32 button and a 16 by 16
        // spinner put it at (42, 8).
        _spinner->move((_createButton->width() - _spinner->width()) / 2,
            (_createButton->height() - _spinner->height()) / 2);
        _spinner->show();
    } else {
        _spinner->hide();
        _createButton->setText(QStringLiteral("Create"));
        // Resetting the minimum and maximum sizes undoes setFixedSize, so the button sizes to its
        // label again.
        _createButton->setMinimumSize(0, 0);
        _createButton->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void CreateCertificateDialog::reject()
{
    // Escape and the window's close both arrive here. While busy they are ignored and the dialog
    // stays open.
    if (!_busy)
        QDialog::reject();
}

QCoro::Task<> CreateCertificateDialog::_create()
{
    if (_busy)
        co_return;
    const QString name = _name->text().trimmed();
    // The name is trimmed first, so a name made only of spaces counts as blank.
    if (name.isEmpty()) {
        _showError(QStringLiteral("Enter the name that should appear as the signer."));
        co_return;
    }
    // Taken before the await, because the dialog may be deleted while the source works; no member
    // is touched after that.
    const QPointer<CreateCertificateDialog> self(this);
    _setBusy(true);
    // Clears the message left by an earlier failure before trying again.
    _showError(QString());
    // For example, the default 2 years gives 730 days.
    const int days = _years->value() * daysPerYear;
    std::optional<SigningCertificate> created;
    QString failure;
    try {
        QCoro::Task<SigningCertificate> creating = _source.create(name, _email->text().trimmed(),
            _organisation->text().trimmed(), days, _addToKeychain->isChecked());
        created = co_await creating;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // If the failure text is empty, _showError hides the line: the form is enabled again but no
    // message appears.
    if (!created) {
        _setBusy(false);
        _showError(failure);
        co_return;
    }
    // Stored before accept(), so ask() can read it once the dialog has finished.
    _certificate = created;
    accept();
}

// ---- ManageCertificatesDialog ----

ManageCertificatesDialog::ManageCertificatesDialog(QWidget *parent, CertificateSource source)
    : QDialog(parent)
    , _source(std::move(source))
{
    const QString heading = QStringLiteral("Signing certificates");
    setObjectName(QStringLiteral("manageCertificatesDialog"));
    setWindowTitle(heading);
    setModal(true);

    // The pages are added in order loading, empty, list, which gives indices 0, 1 and 2; _showList
    // relies on this order.
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("loadingPage"));
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new SpinningIndicator(32, 3);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyPage"));
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(icons::pixmap(QStringLiteral("workspace_premium"), 44,
        QColor::fromRgba(theme::onSurfaceVariant), devicePixelRatioF()));
    emptyIcon->setFixedSize(44, 44);
    auto *emptyTitle = new QLabel(QStringLiteral("No signing certificates yet"));
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    theme::setTextRole(emptyTitle, theme::TextRole::emphasis);
    QLabel *emptyText = smallText(
        QStringLiteral("A certificate turns a drawn signature into a seal over the whole file: "
                       "readers can then tell the document has not been altered since you "
                       "signed it."),
        QStringLiteral("emptyText"));
    emptyText->setFixedWidth(emptyTextWidth);
    emptyText->setAlignment(Qt::AlignHCenter);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    // In a row of its own rather than aligned, so that the layout asks for all its lines.
    auto *emptyTextRow = new QHBoxLayout;
    emptyTextRow->addStretch(1);
    emptyTextRow->addWidget(emptyText);
    emptyTextRow->addStretch(1);
    emptyLayout->addLayout(emptyTextRow);
    emptyLayout->addStretch(1);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("certificateList"));
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    // The stretch stays last and keeps the tiles at the top. _showList inserts before it and
    // removes everything except it.
    _rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("listPage"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget() turned it on
    // The viewport is also made transparent, so the dialog's own background shows behind the
    // tiles.
    scroll->viewport()->setAutoFillBackground(false);

    _pages = new QStackedWidget;
    _pages->setObjectName(QStringLiteral("pages"));
    _pages->setFixedSize(listContentSize);
    _pages->addWidget(loading);
    _pages->addWidget(empty);
    _pages->addWidget(scroll);

    auto *create = new QPushButton(QStringLiteral("Create certificate..."));
    create->setObjectName(QStringLiteral("createButton"));
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    done->setProperty("filled", true);
    for (QPushButton *button : {create, done})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(create);
    buttons->addWidget(done);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(dialogTitle(heading));
    layout->addWidget(_pages);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    connect(create, &QPushButton::clicked, this, [this] { startDetached(_create()); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    // Until the reading finishes, _loading is true and the stack shows its first page, the loading
    // spinner.
    startDetached(_reload());
}

ManageCertificatesDialog::~ManageCertificatesDialog() = default;

QString ManageCertificatesDialog::deleteQuestion(const QString &commonName)
{
    // For example, "Alice" gives: Documents already signed with "Alice" stay valid, ...
    return QStringLiteral("Documents already signed with \"%1\" stay valid, but you will not be "
                          "able to sign anything else with it. This cannot be undone.")
        .arg(commonName);
}

QCoro::Task<> ManageCertificatesDialog::_reload()
{
    const QPointer<ManageCertificatesDialog> self(this);
    QCoro::Task<QList<SigningCertificate>> listing = _source.listQuietly();
    const QList<SigningCertificate> certificates = co_await listing;
    if (!self)
        co_return;
    _certificates = certificates;
    // _loading is cleared before _showList, so the page is chosen from the list that was just
    // read.
    _loading = false;
    _showList();
    Q_EMIT reloaded();
}

void ManageCertificatesDialog::_showList()
{
    // Removes every item except the final stretch, deleting each tile and divider together with
    // its layout item.
    while (_rows->count() > 1) {
        QLayoutItem *item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < _certificates.size(); ++i) {
        // Dividers go only between tiles. For example, three certificates give tile, divider,
        // tile, divider, tile, then the stretch.
        if (i > 0)
            _rows->insertWidget(_rows->count() - 1, divider());
        auto *tile = new CertificateTile(_certificates[i]);
        connect(tile, &CertificateTile::deleteRequested, this,
            [this, certificate = _certificates[i]] { startDetached(_delete(certificate)); });
        _rows->insertWidget(_rows->count() - 1, tile);
    }
    // Shows page 0 while loading, 1 for an empty list and 2 when there are certificates.
    _pages->setCurrentIndex(_loading ? 0 : _certificates.isEmpty() ? 1 : 2);
}

QCoro::Task<> ManageCertificatesDialog::_create()
{
    const QPointer<ManageCertificatesDialog> self(this);
    QCoro::Task<std::optional<SigningCertificate>> asking
        = CreateCertificateDialog::ask(this, _source);
    const std::optional<SigningCertificate> created = co_await asking;
    if (!self)
        co_return;
    // The toast appears only when a certificate came back.
    if (created)
        AppToast::success(
            this, QStringLiteral("Certificate for %1 created").arg(created->commonName));
    // Read again in any case: whatever was made is listed at once.
    QCoro::Task<> reloading = _reload();
    co_await reloading;
}

QCoro::Task<> ManageCertificatesDialog::_delete(SigningCertificate certificate)
{
    const QPointer<ManageCertificatesDialog> self(this);
    // The confirmation is a child of this dialog. If this dialog is destroyed, so is the
    // confirmation, and the QPointer becomes null.
    const QPointer<QDialog> confirm = new QDialog(this);
    confirm->setObjectName(QStringLiteral("deleteCertificateDialog"));
    confirm->setWindowTitle(QStringLiteral("Delete this certificate?"));
    QLabel *question = new QLabel(deleteQuestion(certificate.commonName));
    question->setObjectName(QStringLiteral("message"));
    question->setWordWrap(true);
    question->setMinimumWidth(360);
    QPushButton *remove = layOutOptionDialog(confirm, dialogTitle(confirm->windowTitle()), question,
        QStringLiteral("Delete"), QStringLiteral("confirmDeleteButton"));
    // The Delete button is coloured with the theme's error colour and background colour.
    remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(QColor::fromRgba(theme::error).name(),
                                  QColor::fromRgba(theme::scaffoldBackground).name()));
    // Only the Delete button accepts, so every other way of closing the confirmation counts as
    // declining.
    connect(remove, &QPushButton::clicked, confirm, &QDialog::accept);

    QCoro::Task<int> asking = awaitDialog(confirm);
    const int answer = co_await asking;
    // The confirmation is deleted before the answer is checked; if it is already gone, the null
    // pointer makes this do nothing.
    delete confirm;
    if (!self || answer != QDialog::Accepted)
        co_return;

    bool deleted = false;
    // Every std::exception from remove is caught; deleted then stays false.
    try {
        QCoro::Task<> removing = _source.remove(certificate);
        co_await removing;
        deleted = true;
    } catch (const std::exception &) {
        // Not shown: the certificate simply stays in the list.
    }
    // The list is read again only after a successful delete, so a failure leaves the tiles exactly
    // as they were.
    if (!self || !deleted)
        co_return;
    AppToast::info(this, QStringLiteral("Certificate deleted"));
    QCoro::Task<> reloading = _reload();
    co_await reloading;
}

} // namespace papyrion
