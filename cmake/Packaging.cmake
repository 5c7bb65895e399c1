# The release files: a Debian package that puts the program into /opt/tilorm
# and a portable folder (.tar.gz). Both keep the program's model: settings,
# template/ and OUT/ beside the executables.
#
# Built by scripts/release.sh (configure with -DTILORM_PACKAGE=ON, then cpack).
#
# Components:
#   program   the executables, templates, OUT/, the guide and the history
#   portable  tilorm.ini itself (the folder is used as it is)
#   system    what only the Debian package has: the default settings, the
#             link to the shared settings, the menu entry, the icons, the
#             commands on the PATH

option(TILORM_PACKAGE "Add the install rules and the release packages" OFF)
if(NOT TILORM_PACKAGE)
  return()
endif()
if(NOT TILORM_GUI)
  message(FATAL_ERROR "A release needs the desktop program: configure with TILORM_GUI=ON")
endif()

set(TILORM_INSTALL_DIR /opt/tilorm)
set(pkg ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg})

install(TARGETS tilorm tilorm-cli RUNTIME DESTINATION . COMPONENT program)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/template/ DESTINATION template COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/data/submission.xsd DESTINATION . COMPONENT program)
install(DIRECTORY DESTINATION OUT COMPONENT program)
# The guide and the history are produced into the app folder by their own
# targets; a release carries whichever of them has been built.
install(FILES ${TILORM_APP_DIR}/vemo.pdf ${TILORM_APP_DIR}/history.txt
        DESTINATION . COMPONENT program OPTIONAL)

install(FILES ${CMAKE_SOURCE_DIR}/data/tilorm.ini DESTINATION . COMPONENT portable)

# Installed, tilorm.ini is a link into settings/, a folder the clerks' group
# may write: saving replaces the file through a temporary one beside it.
install(FILES ${CMAKE_SOURCE_DIR}/data/tilorm.ini DESTINATION . RENAME tilorm.ini.default
        COMPONENT system)
file(CREATE_LINK settings/tilorm.ini ${pkg}/tilorm.ini SYMBOLIC)
install(FILES ${pkg}/tilorm.ini DESTINATION . COMPONENT system)
foreach(exe tilorm tilorm-cli)
  file(MAKE_DIRECTORY ${pkg}/bin)
  file(CREATE_LINK ${TILORM_INSTALL_DIR}/${exe} ${pkg}/bin/${exe} SYMBOLIC)
  install(FILES ${pkg}/bin/${exe} DESTINATION /usr/bin COMPONENT system)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tilorm.desktop DESTINATION /usr/share/applications
        COMPONENT system)

# What a Debian package documents: the copyright, the change log and the
# manual pages, compressed as the distribution keeps them (gzip -9n: no name,
# no time stamp, so the same sources give the same package), and the lintian
# overrides of what living in /opt brings with it.
find_program(TILORM_GZIP gzip REQUIRED)
set(gzip_to sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${TILORM_GZIP})
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tilorm \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}': "
                      "its first entry must be for version ${PROJECT_VERSION}")
endif()
set(doc_dir /usr/share/doc/tilorm)
add_custom_command(OUTPUT ${pkg}/changelog.gz
  COMMAND ${gzip_to} ${CMAKE_SOURCE_DIR}/packaging/changelog ${pkg}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
# tilorm-cli's Russian page lists the commands its --help lists.
add_custom_command(OUTPUT ${pkg}/man/ru/tilorm-cli.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/man/ru
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/cli-manpage.sh $<TARGET_FILE:tilorm-cli>
          ${CMAKE_SOURCE_DIR}/man/ru/tilorm-cli.1.in ${pkg}/man/ru/tilorm-cli.1
  DEPENDS tilorm-cli ${CMAKE_SOURCE_DIR}/man/ru/tilorm-cli.1.in ${CMAKE_SOURCE_DIR}/packaging/cli-manpage.sh
  COMMENT "Writing the manual page of tilorm-cli"
  VERBATIM)
set(man_gz ${pkg}/changelog.gz)
foreach(page tilorm.1 tilorm-cli.1 ru/tilorm.1 ru/tilorm-cli.1)
  set(src ${CMAKE_SOURCE_DIR}/man/${page})
  if(page STREQUAL "ru/tilorm-cli.1")
    set(src ${pkg}/man/ru/tilorm-cli.1)
  endif()
  get_filename_component(sub ${page} DIRECTORY)
  add_custom_command(OUTPUT ${pkg}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/man/${sub}
    COMMAND ${gzip_to} ${src} ${pkg}/man/${page}.gz
    DEPENDS ${src}
    VERBATIM)
  list(APPEND man_gz ${pkg}/man/${page}.gz)
endforeach()
add_custom_target(tilorm-package-docs ALL DEPENDS ${man_gz})
install(FILES ${pkg}/man/tilorm.1.gz ${pkg}/man/tilorm-cli.1.gz DESTINATION /usr/share/man/man1
        COMPONENT system)
install(FILES ${pkg}/man/ru/tilorm.1.gz ${pkg}/man/ru/tilorm-cli.1.gz DESTINATION /usr/share/man/ru/man1
        COMPONENT system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${pkg}/changelog.gz DESTINATION ${doc_dir}
        COMPONENT system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME tilorm COMPONENT system)

# The menu icon is the window icon, painted by the program's own code.
set(TILORM_ICON_SIZES 16 24 32 48 64 128 256)
add_executable(tilorm-icon ${CMAKE_SOURCE_DIR}/packaging/render_icon.cpp)
target_link_libraries(tilorm-icon PRIVATE tilorm_shell_qt Qt6::Gui)
set_target_properties(tilorm-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${pkg})
set(icon_files "")
foreach(s ${TILORM_ICON_SIZES})
  list(APPEND icon_files ${pkg}/icons/${s}x${s}/apps/tilorm.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tilorm-icon> ${pkg}/icons ${TILORM_ICON_SIZES}
  DEPENDS tilorm-icon
  COMMENT "Painting the menu icon")
add_custom_target(tilorm-icons ALL DEPENDS ${icon_files})
install(DIRECTORY ${pkg}/icons/ DESTINATION /usr/share/icons/hicolor COMPONENT system)

# --- CPack ---------------------------------------------------------------
set(CPACK_PACKAGE_NAME tilorm)
set(CPACK_PACKAGE_VENDOR "Тилорм")
# No real mailbox yet: a reserved domain names no one's address.
set(CPACK_PACKAGE_CONTACT "Тилорм <tilorm@tilorm.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Тилорм: реестры талонов родовых сертификатов")
set(CPACK_PACKAGE_FILE_NAME tilorm-${PROJECT_VERSION}-amd64)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/release)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackagingGenerators.cmake)
set(CPACK_COMPONENTS_ALL program portable system)

set(CPACK_DEBIAN_PACKAGE_NAME tilorm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The printed forms are laid out in Liberation Sans (another sans breaks
# their dates and crosses their borders); the windows use the system's sans,
# DejaVu; the standard dialog buttons are translated by Qt's Russian
# catalogue; setfacl keeps shared files writable; the package scripts make
# the group and tell to add clerks to it with adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2 | fonts-liberation, fonts-dejavu-core, qt6-translations-l10n, acl, passwd, adduser, libxml2")
# Help (F1) opens the guide vemo.pdf through the desktop's PDF viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, evince | pdf-viewer")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Программа tilorm: ввод талонов в таблице и карточке, проверка, расчёт сумм
к оплате, печать реестра со счётом, выгрузка в XML и DBF; tilorm-cli - то
же без окон.

Программа ставится в /opt/tilorm: реестры хранятся в /opt/tilorm/OUT,
настройки (реквизиты ЛПУ) - в /opt/tilorm/settings/tilorm.ini. Писать туда
могут члены группы tilorm. Чтобы пользователь мог работать с реестрами,
добавьте его в группу и попросите войти в систему заново:

  adduser ПОЛЬЗОВАТЕЛЬ tilorm

(или usermod -aG tilorm ПОЛЬЗОВАТЕЛЬ). При удалении пакета реестры и
настройки остаются; dpkg --purge удаляет и настройки.")

include(CPack)
