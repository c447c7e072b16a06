# Precompiled Qt headers, shared by every target of the project.
#
# Nearly every translation unit spends one to two seconds reading the same Qt headers before it
# reaches code of its own (<QString> alone costs a second at -O2 -g). Two headers are compiled
# once: one of QtCore and the standard library for every target, and one that adds QtGui and
# QtWidgets for the targets that link QtWidgets anyway. Every other target reuses one of them.
#
# A precompiled header is only valid where the same macros mean the same; the Qt headers chosen
# here look at none of the macros that differ between targets (the QT_*_LIB switches are read by
# QtTest's headers only, which therefore stay out). Targets compiled with other flags than the
# project's would not reuse the header; tarvic_compile_flags keeps them alike.
#
# TARVIC_PRECOMPILED_HEADERS=OFF builds without them (to check that every file still names what
# it uses: the prefix header must never be what makes a file compile).

option(TARVIC_PRECOMPILED_HEADERS "Compile the common Qt headers once for every target" ON)

set(tarvic_pch_core_headers
    <QByteArray> <QByteArrayView> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile>
    <QFileInfo> <QHash> <QList> <QLoggingCategory> <QObject> <QPointer> <QProcess>
    <QRegularExpression> <QSet> <QString> <QStringList> <QStringView> <QTemporaryDir> <QThread>
    <QThreadPool> <QTimer> <QUrl> <QVariant>
    <algorithm> <array> <atomic> <chrono> <functional> <memory> <mutex> <optional> <utility>
    <vector>)
set(tarvic_pch_gui_headers
    ${tarvic_pch_core_headers}
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QFormLayout>
    <QGroupBox> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QPushButton>
    <QTableView> <QToolButton> <QVBoxLayout> <QWidget>)

# True in out_var when target links QtWidgets, directly or through the libraries it links.
function(tarvic_links_widgets target out_var)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current STREQUAL "Qt6::Widgets")
            set(${out_var} TRUE PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(type ${current} TYPE)
        set(links)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link ${links})
            # $<LINK_ONLY:x> and other wrapped names: the name inside counts.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(NOT link MATCHES "^\\$<")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out_var} FALSE PARENT_SCOPE)
endfunction()

function(tarvic_collect_targets directory out_var)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        tarvic_collect_targets(${subdirectory} nested)
        list(APPEND targets ${nested})
    endforeach()
    set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# Call once, after every target of the project exists.
function(tarvic_use_precompiled_headers)
    if(NOT TARVIC_PRECOMPILED_HEADERS)
        return()
    endif()
    tarvic_collect_targets(${PROJECT_SOURCE_DIR} targets)

    set(pch_dir ${PROJECT_BINARY_DIR}/precompiled)
    file(WRITE ${pch_dir}/empty.cpp "// The precompiled headers' own translation unit.\n")
    add_library(tarvic_pch_core STATIC ${pch_dir}/empty.cpp)
    target_link_libraries(tarvic_pch_core PRIVATE Qt6::Core tarvic_compile_flags)
    target_precompile_headers(tarvic_pch_core PRIVATE ${tarvic_pch_core_headers})
    set_target_properties(tarvic_pch_core PROPERTIES AUTOMOC OFF)
    if(TARGET Qt6::Widgets)
        add_library(tarvic_pch_gui STATIC ${pch_dir}/empty.cpp)
        target_link_libraries(tarvic_pch_gui PRIVATE Qt6::Widgets tarvic_compile_flags)
        target_precompile_headers(tarvic_pch_gui PRIVATE ${tarvic_pch_gui_headers})
        set_target_properties(tarvic_pch_gui PROPERTIES AUTOMOC OFF)
    endif()

    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        # Only targets built with the project's flags (taken directly or through one of its
        # libraries) can read the header.
        get_target_property(links ${target} LINK_LIBRARIES)
        if(NOT links MATCHES "(^|;)tarvic_")
            continue()
        endif()
        tarvic_links_widgets(${target} widgets)
        if(widgets AND TARGET tarvic_pch_gui)
            target_precompile_headers(${target} REUSE_FROM tarvic_pch_gui)
        else()
            target_precompile_headers(${target} REUSE_FROM tarvic_pch_core)
        endif()
        # A test's meta-object code is part of its own file; the file that gathers the rest is
        # mostly empty, and reading the header would be all the work of compiling it.
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(binary_dir ${target} BINARY_DIR)
        if(source_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()
