# lib/pdf: our thin layer over qpdf and poppler. Files are named relative to this folder; the main
# tree (lib/CMakeLists.txt) and the fuzz tree (fuzz/CMakeLists.txt) both build from this list.
set(PAPYRION_PDF_SOURCES
    allocator.cpp allocator.h
    annotation_list.cpp annotation_list.h
    annotation_copy.cpp annotation_copy.h
    byte_array_pipeline.cpp byte_array_pipeline.h
    destinations.cpp destinations.h
    document_fonts.cpp document_fonts.h
    document_rewrite.h
    document_search.cpp document_search.h
    document_text.cpp document_text.h
    field_appearance.cpp field_appearance.h
    form_field_kind.h
    form_fields.cpp form_fields.h
    image_streams.cpp image_streams.h
    incremental_update.cpp incremental_update.h
    object_snapshot.cpp object_snapshot.h
    ordered_pages.h
    outline.cpp outline.h
    page_bounds.cpp page_bounds.h
    page_copy.cpp page_copy.h
    page_drawing.cpp page_drawing.h
    page_gate.cpp page_gate.h
    page_images.cpp page_images.h
    page_index.h
    page_info.h
    page_labels.cpp page_labels.h
    page_painter.cpp page_painter.h
    page_renderer.cpp page_renderer.h
    page_structure.cpp page_structure.h
    parallel_compression.cpp parallel_compression.h
    pdf_date.cpp pdf_date.h
    pdf_document.cpp pdf_document.h
    pdf_failure.cpp pdf_failure.h
    pdf_library.cpp pdf_library.h
    pdf_logging.cpp pdf_logging.h
    pdf_number.cpp pdf_number.h
    poppler_file.cpp poppler_file.h
    preview_renderer.cpp preview_renderer.h
    render_source.h
    rendered_reading.cpp rendered_reading.h
    revision_changes.cpp revision_changes.h
    signature_field.cpp signature_field.h
    signature_state.cpp signature_state.h
    signed_file.cpp signed_file.h
    standard_fonts.cpp standard_fonts.h
    text_layer.cpp text_layer.h
    text_lines.cpp text_lines.h
    text_piece.h
    text_search.cpp text_search.h
    user_error.h
    truetype_font.cpp truetype_font.h
)
list(TRANSFORM PAPYRION_PDF_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
