"""What Orca speaks of the window, as a keyboard user meets it. The program starts on the
demonstration records with the focus in the product grid on its first product (Микроволновая
печь, warehouse 3); the stock grid's first record is Микроволновая печь, Гефест 700-02. Each
group runs on a program of its own. Usage: orca_test.py BIN_DIR [GROUP...], on the desktop of
with-accessibility-bus.sh (tests/CMakeLists.txt runs each group as a test of its own)."""
from orca_session import ORCA_KEY, Case, Click, Twice, Typed, run_groups

# The product box, reached from the model's box: picked with Down, Up, type-ahead and the list,
# each product spoken once, as the item the box has chosen.
PRODUCT_BOX = [
    Case("Down in the closed box speaks the next product and the record's new state",
         review=("Гефест",), before=["KP_Divide", "Tab", "Tab", "Tab"], keys=["Down"],
         says=["Мультиварка.", "Запись изменяется."]),
    Case("a second Down speaks the product after it", keys=["Down"], says=["Посудомоечная машина."],
         never=["Запись изменяется."]),
    Case("Up speaks the product before", keys=["Up"], says=["Мультиварка."]),
    Case("type-ahead speaks the product found", keys=[Typed("Т")], says=["Телевизор."]),
    Case("the open list tells all the products and the one chosen", keys=["alt+Down"],
         says=["Список с 12 элементами.", "Телевизор."]),
    Case("a move in the open list speaks the product", keys=["Down"], says=["Утюг."]),
    Case("the product taken from the list is spoken once, with the box", keys=["Return"],
         says=["Наименование выпадающий список", "Утюг."]),
    Case("Esc closes the list on the product the box had; the box takes no typed text",
         before=["alt+Down", "Up"], keys=["Escape"],
         says=["Наименование выпадающий список", "Утюг.", "только выбор из списка."], never=["Телевизор"]),
]

# The record's state is spoken when it changes, whatever has the focus; a move speaks the row.
RECORD_STATE = [
    Case("a move in a grid speaks the row, not the state", keys=["Down"], says=["Мультиварка."],
         never=["Текущая запись"]),
    Case("Изменить: the record is being changed", review=("Добавить", "Изменить"), keys=["KP_Divide"],
         says=["Изменить нажимаемая кнопка.", "Запись изменяется."], never=["Текущая запись"]),
    Case("Запомнить: the record is current again", keys=["Tab", "space"],
         says=["Запомнить нажимаемая кнопка.", "Текущая запись."], never=["Запись изменяется"]),
    Case("Добавить: a new record", keys=["shift+Tab", "shift+Tab", "space"],
         says=["Добавить нажимаемая кнопка.", "Новая запись."], never=["Текущая запись"]),
    Case("Отменить: the record is current again", keys=["Tab", "Tab", "Tab", "space"],
         says=["Отменить нажимаемая кнопка.", "Текущая запись."], never=["Новая запись"]),
    Case("Удалить: its question is read once, with the dialog (Esc answers No)", keys=["Tab", "space", "Escape"],
         says=["Вы действительно хотите удалить запись?"]),
    Case("typing into the model starts editing", review=("Гефест",), before=["KP_Divide"],
         keys=[Typed("Ж")], says=["Запись изменяется."]),
    Case("a second letter says nothing of the state", keys=[Typed("Ж")], never=["Запись"]),
]

# The edit boxes of the current stock record (Гефест 700-02, 3, 9 990,00 ₽), reached by a click
# of flat review on the quantity: each is heard as an editable text (the first key typed starts
# the editing) with its name and its whole text, and the program answers when the caret moves by
# word at the end of a text.
EDIT_BOXES = [
    Case("flat review's click on the quantity focuses it", keys=["KP_Subtract", "KP_Right", "KP_Right",
                                                               "KP_Right", "KP_Divide"],
         says=["Количество текст."]),
    Case("Tab into the price speaks its name and its edit form",
         keys=["Tab"], says=["Цена текст.", "9990,00 выделен."]),
    Case("Shift+Tab back into the model speaks it whole", keys=["shift+Tab", "shift+Tab"],
         says=["Модель текст.", "Гефест 700-02 выделен."]),
    Case("Ctrl+Left at the end of the model speaks its last word", keys=["End", "ctrl+Left"], says=["02"]),
    Case("Ctrl+Right back to the end", keys=["ctrl+Right"], says=["02"]),
]

# Prices are heard as amounts ("9 990,00 ₽" on the screen would be read as 9 and 990, without
# the currency): in flat review, in the stock grid reached by flat review's click, and in a move.
PRICES = [
    Case("flat review reads the stock record's price as an amount",
         review=("Наименование Модель Количество Цена",), keys=["KP_Page_Up"],
         says=["Микроволновая печь Гефест 700-02 3 9990 рублей"], never=["₽"]),
    Case("a click on the price enters the grid on its row, the price an amount",
         review=("Микроволновая печь Гефест", "9990"), keys=["KP_Divide"],
         says=["Наличие товара.", "9990 рублей."], never=["₽"]),
    Case("Down in the stock grid speaks the next price with its kopecks", keys=["Down"],
         says=["7490 рублей 10 копеек."], never=["₽"]),
]

# Every move of the product grid's current record speaks the row reached, whatever scrolls or
# re-reads the grid; a new row is counted with the table's records; the delete question is read.
# (Insert is Orca's modifier: pressed twice it passes on to the program.)
PRODUCT_GRID = [
    Case("Ctrl+End speaks the last product", keys=["ctrl+End"], says=["Электрочайник."]),
    Case("Ctrl+Home speaks the first", keys=["ctrl+Home"], says=["Микроволновая печь."]),
    Case("Page Down speaks the product a page on", keys=["Next"], says=["Телевизор."]),
    Case("Page Up speaks the product a page back", keys=["Prior"], says=["Микроволновая печь."]),
    Case("Insert twice adds a row where the clerk stands, counted with the records",
         before=["Down", Twice("Insert")], keys=["KP_Enter"], says=["строка 2 из 13"]),
    Case("Escape drops it and speaks the product back in its place", keys=["Escape"],
         says=["Мультиварка."]),
    Case("a renamed product posted to its place: the move after it speaks the row reached",
         before=[Typed("А")], keys=["Down"], says=["Микроволновая печь.", "Текущая запись."]),
    Case("Down past the last row adds one, counted", before=["ctrl+End", "Down"], keys=["KP_Enter"],
         says=["строка 13 из 13"]),
    Case("Escape on it speaks the last product", keys=["Escape"], says=["Электрочайник."]),
    Case("Ctrl+Delete reads the question", keys=["ctrl+Delete"], says=["Delete record?"]),
    Case("OK deletes, and the product left on is spoken", keys=["Return"], says=["Электроплита."]),
    Case("the window's title is read", keys=[ORCA_KEY + "+KP_Enter"], says=["Form1"]),
]

# The stock grid entered by a click: each jump speaks the record reached. A click into an entry
# control speaks its name and value, as Tab does; the grid's editor a click opens is read-only.
STOCK_GRID = [
    Case("a click enters the stock grid on the record clicked", keys=[Click.cell("Наличие товара", 1)],
         says=["Наличие товара.", "Редмонд RM-2002D."]),
    Case("Ctrl+End speaks the last record", keys=["ctrl+End"], says=["Редмонд RK-M216."]),
    Case("Page Up speaks the record a page back", keys=["Prior"], says=["Мечта 15М, две конфорки."]),
    Case("Page Down speaks the record a page on", keys=["Next"], says=["Редмонд RK-M216."]),
    Case("Ctrl+Home speaks the first record", keys=["ctrl+Home"], says=["Гефест 700-02."]),
    Case("a click into the model speaks its name and value", keys=[Click("Модель")],
         says=["Модель текст.", "Гефест 700-02."]),
    # The press opens the box's list at once: Orca, when late, passes over the box's own focus
    # for the list's (as with a button's press), so the box's name is judged as Esc returns to it.
    Case("a click into the product box speaks its product", keys=[Click("Наименование", "combo box")],
         says=["Микроволновая печь."], times=None),
    Case("Esc closes the list a click opened, onto the box: its name and product",
         keys=["Escape"], says=["Наименование выпадающий список", "Микроволновая печь."]),
    Case("a click on the stock grid's current cell opens its editor, read-only",
         keys=[Click.cell("Наличие товара", 0)], says=["только для чтения текст."]),
]

# Flat review finds every control with its name (Orca+KP_Begin reads the item's control) and its
# click (KP_Divide) gives the control the focus: the way out of a grid, whose keys keep the focus.
FLAT_REVIEW = [
    Case(f"flat review finds the {what} and its click focuses it", review=found,
         keys=[ORCA_KEY + "+KP_Begin", "KP_Divide"], says=[name, focused], times=None)
    for what, found, name, focused in [
        ("quantity", ("Микроволновая печь 3 3", "3", 2), "Количество", "Количество текст."),
        ("model", ("Гефест",), "Модель", "Модель текст."),
        ("price", ("9990 рублей",), "Цена", "Цена текст."),
        ("product box", ("Радиоприёмник", "Наименование"), "Наименование выпадающий список",
         "Наименование выпадающий список"),
        ("stock grid", ("Редмонд RM-2002D", "Микроволновая", 1, True), "Микроволновая печь", "Наличие товара"),
        ("product grid", ("Мультиварка 3", "Мультиварка"), "Мультиварка", "Наименование товара"),
        ("button Отменить", ("Отменить",), "Отменить нажимаемая кнопка", "Отменить нажимаемая кнопка."),
    ]
]

run_groups({"flat_review": FLAT_REVIEW, "product_box": PRODUCT_BOX, "record_state": RECORD_STATE,
            "edit_boxes": EDIT_BOXES, "prices": PRICES, "product_grid": PRODUCT_GRID,
            "stock_grid": STOCK_GRID})
