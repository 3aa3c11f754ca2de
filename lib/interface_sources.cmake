# The interface layer of libpapyrion: entry and application object, platform services, the editor
# screen and its widgets. Files are named relative to lib/; lib/CMakeLists.txt builds them into
# the shared library on top of the services (lib/services/sources.cmake).
set(PAPYRION_INTERFACE_SOURCES
    app.cpp app.h
    main.cpp main.h
    platform/app_view.cpp platform/app_view.h
    platform/method_channel.cpp platform/method_channel.h
    platform/open_file_channel.h
    platform/window_service.cpp platform/window_service.h
    screens/conversion_commands.cpp screens/conversion_commands.h
    screens/annotation_commands.cpp screens/annotation_commands.h
    screens/document_commands.cpp screens/document_commands.h
    screens/document_io.cpp screens/document_io.h
    screens/edit_runner.cpp screens/edit_runner.h
    screens/editor_actions.cpp screens/editor_actions.h
    screens/editor_context.h
    screens/editor_core.cpp screens/editor_core.h
    screens/editor_logging.cpp screens/editor_logging.h
    screens/editor_screen.cpp screens/editor_screen.h
    screens/editor_settings.cpp screens/editor_settings.h
    screens/find_commands.cpp screens/find_commands.h
    screens/form_commands.cpp screens/form_commands.h
    screens/outline_commands.cpp screens/outline_commands.h
    screens/page_commands.cpp screens/page_commands.h
    screens/placement_commands.cpp screens/placement_commands.h
    screens/print_commands.cpp screens/print_commands.h
    screens/signing_commands.cpp screens/signing_commands.h
    screens/thumbnail_commands.cpp screens/thumbnail_commands.h
    screens/verification_commands.cpp screens/verification_commands.h
    widgets/app_toast.cpp widgets/app_toast.h
    widgets/bookmarks_panel.cpp widgets/bookmarks_panel.h
    widgets/certificate_dialogs.cpp widgets/certificate_dialogs.h
    widgets/certificate_source.cpp widgets/certificate_source.h
    widgets/certificate_tile.cpp widgets/certificate_tile.h
    widgets/application_name.h
    widgets/dialog_result.cpp widgets/dialog_result.h
    widgets/document_area.cpp widgets/document_area.h
    widgets/document_overlays.cpp widgets/document_overlays.h
    widgets/editor_toolbar.cpp widgets/editor_toolbar.h
    widgets/eliding_label.cpp widgets/eliding_label.h
    widgets/file_dialogs.cpp widgets/file_dialogs.h
    widgets/find_bar.cpp widgets/find_bar.h
    widgets/form_dialog.cpp widgets/form_dialog.h
    widgets/form_field_overlay.cpp widgets/form_field_overlay.h
    widgets/icons.cpp widgets/icons.h
    widgets/note_dialog.cpp widgets/note_dialog.h
    widgets/ocr_dialog.cpp widgets/ocr_dialog.h
    widgets/page_indicator.cpp widgets/page_indicator.h
    widgets/page_range_dialog.cpp widgets/page_range_dialog.h
    widgets/page_thumbnails_panel.cpp widgets/page_thumbnails_panel.h
    widgets/password_dialog.cpp widgets/password_dialog.h
    widgets/pdf_text_selection.cpp widgets/pdf_text_selection.h
    widgets/pdf_viewer_controller.cpp widgets/pdf_viewer_controller.h
    widgets/pdf_viewer_layout.cpp widgets/pdf_viewer_layout.h
    widgets/page_annotations.cpp widgets/page_annotations.h
    widgets/pdf_viewer_view.cpp widgets/pdf_viewer_view.h
    widgets/placement_overlays.cpp widgets/placement_overlays.h
    widgets/sidebar_tile.cpp widgets/sidebar_tile.h
    widgets/signature_dialog.cpp widgets/signature_dialog.h
    widgets/signature_pad.cpp widgets/signature_pad.h
    widgets/signatures_bar.cpp widgets/signatures_bar.h
    widgets/signatures_panel.cpp widgets/signatures_panel.h
    widgets/signed_edit_dialog.cpp widgets/signed_edit_dialog.h
    widgets/signed_version_dialog.cpp widgets/signed_version_dialog.h
    widgets/spinning_indicator.cpp widgets/spinning_indicator.h
    widgets/stamp_dialog.cpp widgets/stamp_dialog.h
    widgets/start_detached.h
    widgets/text_view_dialog.cpp widgets/text_view_dialog.h
    widgets/theme.cpp widgets/theme.h
    widgets/toast_layer.cpp widgets/toast_layer.h
    widgets/toolbar_button.cpp widgets/toolbar_button.h
    widgets/tools_sidebar.cpp widgets/tools_sidebar.h
    widgets/unlock_dialog.cpp widgets/unlock_dialog.h
    widgets/unsaved_changes_dialog.cpp widgets/unsaved_changes_dialog.h
    widgets/version_history_sheet.cpp widgets/version_history_sheet.h
    widgets/watermark_dialog.cpp widgets/watermark_dialog.h
    widgets/welcome_view.cpp widgets/welcome_view.h
    widgets/zoom_field.cpp widgets/zoom_field.h
)
list(TRANSFORM PAPYRION_INTERFACE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
