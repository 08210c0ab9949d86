# The Qt headers most sources include, compiled once for the whole tree: every library and program that uses Qt
# takes this precompiled header (whole Qt modules would cost more to load than they save). It is made with the
# flags and macros they all share; the Qt module macros that differ between them are not used in these headers.
add_library(zr_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)
foreach(module Core Gui Widgets)
  target_include_directories(zr_pch SYSTEM PRIVATE $<TARGET_PROPERTY:Qt5::${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_compile_definitions(zr_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
set_target_properties(zr_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF)
target_precompile_headers(zr_pch PRIVATE
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QVector> <QHash> <QMap> <QVariant> <QDebug> <QPointer>
  <QSharedPointer> <QMutex> <QThread> <QTimer> <QFile> <QDir> <QDateTime> <QUrl> <QImage> <QPainter> <QWidget>
  <QApplication>)

# zr_precompiled_everywhere(<dir>): the targets of the folder and those below it that link Qt or one of our
# libraries take the header.
function(zr_precompiled_everywhere dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if((type STREQUAL EXECUTABLE OR type STREQUAL STATIC_LIBRARY) AND "${libraries}" MATCHES "(^|;)(Qt5::|zr_)")
      target_precompile_headers(${target} REUSE_FROM zr_pch)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    zr_precompiled_everywhere(${folder})
  endforeach()
endfunction()
