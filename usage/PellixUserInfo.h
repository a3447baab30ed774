#pragma once

#include "PxExport.h"

#include <map>
#include <string>
#include <variant>

namespace Kavro
{

/// A value of a user property: text, whole number, number or flag.
using UserPropertyValue = std::variant<std::string, int, double, bool>;
/// User properties by name, in name order.
using UserPropertyMap = std::map<std::string, UserPropertyValue>;

/// The anonymous profile of the person using the program, sent with the identify call and with
/// every usage event.
///
/// The user id is a name-based (version 5, SHA-1) UUID of the login name's bytes as the
/// environment gives them, in the namespace of the installation settings ("UserIdNamespace";
/// the nil UUID while it is unset). The login name is USERNAME, else USER, else the account's
/// name. Internal installations add the user's mail address: the login name made valid UTF-8
/// and lower-cased (ASCII letters only), "@" and the settings' mail domain.
///
/// Copyable and movable member-wise.
class PXDATA_API PellixUserInfo
{
public:
    /// Builds the profile; `paidCustomer` becomes "user_paid_customer". Never throws for a
    /// missing name or setting: the name is then empty, and without a mail domain no address
    /// is made.
    explicit PellixUserInfo(bool paidCustomer);

    /// 36-character lower-case UUID text.
    const std::string& GetUserId() const { return m_userId; }
    /// Empty unless the installation is internal.
    const std::string& GetEmail() const { return m_email; }
    /// "os", "user_paid_customer", "user_unique_identifier" and, internal only, "user_email".
    const UserPropertyMap& GetInfo() const { return m_info; }

private:
    void GetUserInfo(bool paidCustomer);
    void Insert(const std::string& key, UserPropertyValue value);

    std::string m_userId;
    std::string m_email;
    UserPropertyMap m_info;
};

} // namespace Kavro
