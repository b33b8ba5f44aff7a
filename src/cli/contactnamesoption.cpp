#include "contactnamesoption.h"

namespace quorlin::cli {

namespace {

ContactNames chosen = ContactNames::on;

} // namespace

ContactNames contactNames()
{
    return chosen;
}

void setContactNames(ContactNames names)
{
    chosen = names;
}

} // namespace quorlin::cli
