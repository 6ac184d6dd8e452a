// The program's icon: three short lines on a page flowing into one long one.
#pragma once

#include <QImage>

namespace plaitrex {

QImage ProgramIcon(int size);

}  // namespace plaitrex
