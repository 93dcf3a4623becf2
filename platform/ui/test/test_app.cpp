namespace platform::ui::test {}
