"""What Orca speaks of the window, as a keyboard user meets it. The program starts on the
demonstration records with the focus in the product grid on its first product (Микроволновая
печь, warehouse 3); the stock grid's first record is Микроволновая печь, Гефест 700-02. Each
group runs on a program of its own. Usage: orca_test.py BIN_DIR, on the desktop of
with-accessibility-bus.sh."""
from orca_session import Case, Typed, run_groups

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
]

# The edit boxes of the current stock record (Гефест 700-02, 3, 9 990,00 ₽), reached by a click
# of flat review on the quantity: each is heard with its name and its whole text, and the
# program answers when the caret moves by word at the end of a text.
EDIT_BOXES = [
    Case("flat review's click on the quantity focuses it", keys=["KP_Subtract", "KP_Right", "KP_Right",
                                                               "KP_Right", "KP_Divide"],
         says=["Количество только для чтения текст."]),
    Case("Tab into the price speaks its name and its edit form",
         keys=["Tab"], says=["Цена только для чтения текст.", "9990,00 выделен."]),
    Case("Shift+Tab back into the model speaks it whole", keys=["shift+Tab", "shift+Tab"],
         says=["Модель только для чтения текст.", "Гефест 700-02 выделен."]),
    Case("Ctrl+Left at the end of the model speaks its last word", keys=["End", "ctrl+Left"], says=["02"]),
    Case("Ctrl+Right back to the end", keys=["ctrl+Right"], says=["02"]),
]

run_groups([PRODUCT_BOX, RECORD_STATE, EDIT_BOXES])
