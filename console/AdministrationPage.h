#pragma once

// The "Administration" page of the console's main sheet: the [Admin] row (the
// postmaster account, the outgoing queue, undelivered mail), the lists of post
// groups and card types, and per domain the site bans and mail blocks.

#include "console/PropertyPage.h"
#include "console/ShownValues.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrane::console {

inline constexpr char kAdminSavedText[] =
    "Admin options saved. These will take affect the next time the Mail services load up.";
inline constexpr char kCheckQueTooShortText[] =
    "The outgoing message queue must be checked at least every minute. Nothing was saved.";

class Administration : public CPropertyPage {
  Q_OBJECT

 public:
  explicit Administration(CMailSheet& sheet);

  // SAVE: the fields of the [Admin] row changed since the page read them, once
  // every number is valid; "saved" only when something was written.
  void OnSave();
  void OnAddCard();
  // Deletes the selected card type without a question.
  void OnDeleteCard();
  // Adds the typed group unless a group of that name exists (a box says so).
  void OnAddGroup();
  // Deletes the selected group after a question; its members' [GroupList] rows stay.
  void OnDeleteGroup();
  // "ADD" beside the queue directory: the folder chooser replaces the directory.
  void OnBrowseQueue();
  // "Site Bans" and "Mail Blocks": a menu of the domains; the chosen one's sheet opens.
  void OnSiteBans() { OnDomainMenu(true); }
  void OnMailBlocks() { OnDomainMenu(false); }

  // The domain IDs of the last domain menu, in menu order.
  const std::vector<long>& MenuDomainIds() const { return domainIds_; }

  QLineEdit& NameEdit() const { return *name_; }
  QLineEdit& PasswordEdit() const { return *password_; }
  QCheckBox& RemoteBox() const { return *remote_; }
  QCheckBox& SendNowBox() const { return *sendNow_; }
  QLineEdit& CheckQueEdit() const { return *checkQue_; }
  QCheckBox& ReturnBox() const { return *return_; }
  QCheckBox& NotifyBox() const { return *notify_; }
  QLineEdit& UndeliveredTimeEdit() const { return *undeliveredTime_; }
  QComboBox& UndeliveredTypeBox() const { return *undeliveredType_; }
  QLineEdit& QueueDirEdit() const { return *queueDir_; }
  QListWidget& Groups() const { return *groups_; }
  QLineEdit& GroupEdit() const { return *groupEdit_; }
  QListWidget& Cards() const { return *cards_; }
  QLineEdit& CardEdit() const { return *cardEdit_; }
  QPushButton& SaveButton() const { return *save_; }
  QPushButton& SiteBansButton() const { return *siteBans_; }
  QPushButton& MailBlocksButton() const { return *mailBlocks_; }
  QPushButton& AddGroupButton() const { return *addGroup_; }
  QPushButton& DeleteGroupButton() const { return *deleteGroup_; }
  QPushButton& AddCardButton() const { return *addCard_; }
  QPushButton& DeleteCardButton() const { return *deleteCard_; }

 protected:
  void OnInitDialog() override;
  void OnSetActive() override;

 private:
  // The fields of the [Admin] row, in the order ReadStoredValues reads them.
  enum Field { kNameField, kPasswordField, kRemoteField, kSendNowField, kCheckQueField, kReturnField, kNotifyField,
               kUndeliveredTimeField, kUndeliveredTypeField, kQueueDirField };
  // Reads the [Admin] row into the fields not being edited.
  void ReadStoredValues();
  void OnDomainMenu(bool bans);

  ShownValues shown_;
  std::vector<long> domainIds_;
  QLineEdit* name_;
  QLineEdit* password_;
  QCheckBox* remote_;
  QCheckBox* sendNow_;
  QLineEdit* checkQue_;
  QCheckBox* return_;
  QCheckBox* notify_;
  QLineEdit* undeliveredTime_;
  QComboBox* undeliveredType_;
  QLineEdit* queueDir_;
  QPushButton* browseQueue_;
  QListWidget* groups_;
  QLineEdit* groupEdit_;
  QPushButton* addGroup_;
  QPushButton* deleteGroup_;
  QListWidget* cards_;
  QLineEdit* cardEdit_;
  QPushButton* addCard_;
  QPushButton* deleteCard_;
  QPushButton* save_;
  QPushButton* siteBans_;
  QPushButton* mailBlocks_;
};

}  // namespace ostrane::console
