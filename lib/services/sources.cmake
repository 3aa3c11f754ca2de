# lib/services: operations on document bytes, the background worker and outside tools. Files are
# named relative to this folder; the main tree (lib/CMakeLists.txt) builds all of them and the fuzz
# tree (fuzz/CMakeLists.txt) the synchronous engine among them.
set(PAPYRION_SERVICES_SOURCES
    background_verification.cpp background_verification.h
    cancel_token.h
    certificate_index.cpp certificate_index.h
    certificate_service.cpp certificate_service.h
    counted.cpp counted.h
    document_controller.cpp document_controller.h
    document_protection.h
    file_writer.cpp file_writer.h
    form_field_info.h
    identity_import.cpp identity_import.h
    keychain.cpp keychain.h
    markup_kind.h
    ocr_service.cpp ocr_service.h
    page_bands.cpp page_bands.h
    openssl_handles.h
    page_image_renderer.cpp page_image_renderer.h
    page_previews.cpp page_previews.h
    page_range.cpp page_range.h
    pdf_service.h
    pdf_service_forms.cpp
    pdf_service_markup.cpp
    pdf_service_outline.cpp
    pdf_service_pages.cpp
    pdf_service_protection.cpp
    pdf_service_transforms.cpp
    pdf_worker.cpp pdf_worker.h
    placement_ratio.h
    platform_words.cpp platform_words.h
    services_logging.cpp services_logging.h
    signature_service.cpp signature_service.h
    signature_verifier.cpp signature_verifier.h
    signer_trust.cpp signer_trust.h
    signing_certificate.cpp signing_certificate.h
    signing_identity.cpp signing_identity.h
    stamp_glyph.cpp stamp_glyph.h
    stamp_presets.cpp stamp_presets.h
    tool_process.cpp tool_process.h
    tool_run.cpp tool_run.h
    tools.cpp tools.h
)
list(TRANSFORM PAPYRION_SERVICES_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
